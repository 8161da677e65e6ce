/*
 * Describes image, icon and icon-list records as labelled fields in a node tree, and reports to
 * the walker what would make a record unusable. Images and icons are first sorted into current or
 * legacy layout by their magic number and version, then read by the matching branch. An icon leads
 * on to its picture, while an icon list is only summed up from its directory. Fields are added
 * before they are judged, so a bad value is still shown beside its problem. Bounds are checked
 * before a record's fields are read, and a failed check ends that description early.
 */
#include "tools/inspect/ImageViews.h"

#include <string>

#include "imaging/CISIcon.h"
#include "imaging/CISIconList.h"
#include "imaging/CISImage.h"
#include "imaging/ImageDecodeContext.h"
#include "imaging/LegacyImageDecoder.h"
#include "model/RecordFormat.h"
#include "platform/gfx/ImageFile.h"

namespace kv::inspect {

namespace {

// Indexed by the code stored in the record, so the order matters, and the table must hold at least
// kRecordFormatCount names.
const char* StoredFormatName(int32_t code) {
  static const char* const kNames[] = {"BMP", "JPEG", "PNG", "DDS", "DIB", "HDR", "PFM"};
  return code >= 0 && code < CISImage::kRecordFormatCount ? kNames[code] : "unknown";
}

// Names the format found in the picture data itself, which can differ from the record's code. TGA
// and PPM have no stored code but can appear here.
const char* FileFormatName(ImageFileFormat f) {
  switch (f) {
    case ImageFileFormat::Bmp: return "BMP";
    case ImageFileFormat::Jpg: return "JPEG";
    case ImageFileFormat::Tga: return "TGA";
    case ImageFileFormat::Png: return "PNG";
    case ImageFileFormat::Dds: return "DDS";
    case ImageFileFormat::Ppm: return "PPM";
    case ImageFileFormat::Dib: return "DIB";
    case ImageFileFormat::Hdr: return "HDR";
    case ImageFileFormat::Pfm: return "PFM";
    default: return "unknown";
  }
}

// Any code other than the three named counts as GIF.
const char* EncodingName(int32_t encoding) {
  switch (encoding) {
    case kEncodingDib: return "packed DIB";
    case kEncodingJpeg: return "JPEG";
    case kEncodingZlib: return "zlib pixels";
    default: return "GIF";
  }
}

// The size test comes first because the reads after it need the whole common header. A record too
// short for that header, or with a lower version, is treated as legacy.
bool IsCurrentRecord(const RecordBuffer& buf, int64_t offset) {
  return buf.Has(offset, rec::kCommonHeaderSize) && buf.U32(offset + rec::kMagicAt) == rec::kMagic &&
         buf.F32(offset + rec::kVersionAt) >= rec::kVersion;
}

void DescribeCurrentImage(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  if (!buf.Has(offset, CISImage::kHeaderSize)) {
    walker.Problem(offset, "image header (80 bytes) reaches past the end of the buffer");
    return;
  }
  // Field positions count from the record's start, so the record's offset is added to each.
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const int32_t headerSize = word(rec::kHeaderSizeAt);
  const int32_t format = word(CISImage::kFormatAt);
  const int32_t dataOffset = word(CISImage::kDataOffsetAt);
  const int32_t dataSize = word(CISImage::kDataSizeAt);
  const int32_t width = word(CISImage::kWidthAt);
  const int32_t height = word(CISImage::kHeightAt);
  const int32_t bits = word(CISImage::kBitsAt);
  node.Add("format code", int64_t{format});
  node.Add("format", std::string(StoredFormatName(format)));
  node.Add("data offset", int64_t{dataOffset});
  node.Add("data size", int64_t{dataSize});
  node.Add("width", int64_t{width});
  node.Add("height", int64_t{height});
  node.Add("bits per pixel", int64_t{bits});

  // The checks of format, size and depth do not return, so one pass can report several faults of
  // the same record.
  if (format < 0 || format >= CISImage::kRecordFormatCount)
    walker.Problem(offset, "image format code " + std::to_string(format) +
                               " is not 0..6; the image would be refused");
  if (width < 1 || height < 1)
    walker.Problem(offset, "image size " + std::to_string(width) + " x " + std::to_string(height) +
                               " is empty; the image would be refused");
  if (bits != 32)
    walker.Problem(offset, "image depth " + std::to_string(bits) + " is not 32; the image would be refused");
  // An offset below the header size would point into the header itself. Without usable data there
  // is nothing more to look at, so this ends the description.
  if (dataOffset < headerSize || dataSize < 1) {
    walker.Problem(offset, "image data (offset " + std::to_string(dataOffset) + ", size " +
                               std::to_string(dataSize) + ") is missing; the image would be refused");
    return;
  }
  // The data offset counts from the start of the buffer, not from the record, so `offset` is not
  // added.
  const uint8_t* data = buf.At(dataOffset, dataSize);
  if (!data) {
    walker.Problem(dataOffset, "image data of " + std::to_string(dataSize) +
                                   " bytes reaches past the end of the buffer");
    return;
  }
  ImageInfo info;
  // The data form a complete picture file, so format and size are read from it independently of
  // the record and can be compared with the stored ones.
  if (!ImageFile::GetInfo(data, static_cast<size_t>(dataSize), info)) {
    walker.Problem(dataOffset, "image data are not a picture file the loader reads");
    return;
  }
  node.Add("file format", std::string(FileFormatName(info.format)));
  node.Add("file width", int64_t{info.width});
  node.Add("file height", int64_t{info.height});
  if (info.width != width || info.height != height)
    walker.Problem(offset, "stored size " + std::to_string(width) + " x " + std::to_string(height) +
                               " differs from the file's " + std::to_string(info.width) + " x " +
                               std::to_string(info.height) + " (the file's size is used)");
}

void DescribeLegacyImage(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  // Only an empty label is filled in, so a name given by the caller, such as an icon's "picture",
  // stays.
  if (node.label.empty()) node.label = "image (legacy)";
  if (!buf.Has(offset, LegacyImageRecord::kFieldsEnd)) {
    walker.Problem(offset, "legacy image record (40 bytes) reaches past the end of the buffer");
    return;
  }
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const int32_t type = word(LegacyImageRecord::kTypeAt);
  node.Add("legacy type", int64_t{type});
  // With another type the remaining fields cannot be taken for an image's, so none of them are
  // read.
  if (type != LegacyImageRecord::kLegacyType) {
    walker.Problem(offset, "legacy image record has type " + std::to_string(type) +
                               ", not 3; it would be refused");
    return;
  }
  const int32_t encoding = word(LegacyImageRecord::kEncodingAt);
  const int32_t dataOffset = word(LegacyImageRecord::kDataOffsetAt);
  const int32_t dataSize = word(LegacyImageRecord::kDataSizeAt);
  node.Add("encoding", int64_t{encoding});
  node.Add("encoding name", std::string(EncodingName(encoding)));
  node.Add("data offset", int64_t{dataOffset});
  node.Add("data size", int64_t{dataSize});
  // Bare zlib pixels do not carry their own size, so the record's width and height matter for
  // them. The other encodings have the size in their own headers.
  if (encoding == kEncodingZlib) {
    node.Add("width", int64_t{word(LegacyImageRecord::kWidthAt)});
    node.Add("height", int64_t{word(LegacyImageRecord::kHeightAt)});
  }
  // The size is tested first, so an empty or negative length never reaches the bounds check.
  if (dataSize < 1 || !buf.Has(dataOffset, dataSize)) {
    walker.Problem(offset, "legacy image data (offset " + std::to_string(dataOffset) + ", size " +
                               std::to_string(dataSize) + ") is not inside the buffer");
    return;
  }
  ImageDecodeContext context;
  // Decodes the picture for real, since the header alone cannot show whether the data are sound.
  // The conversion to 32 bits runs only after a successful decode, and either failure is reported
  // the same way. Narrowing the offset loses nothing because DescribeImage has already limited it
  // to INT32_MAX.
  if (!DecodeLegacyImageRecord(buf, static_cast<int32_t>(offset), context) ||
      !ConvertTo32Bit(context)) {
    walker.Problem(dataOffset, std::string("legacy image data do not decode as ") +
                                   EncodingName(encoding) + "; the image would stay empty");
    return;
  }
  node.Add("decoded width", int64_t{context.Width});
  node.Add("decoded height", int64_t{context.Height});
}

}  // namespace

// Entry point for a picture in either layout. It sets the node's offset before any check, so even
// a refused record shows where it was expected.
void DescribeImage(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  if (offset < 0 || offset > INT32_MAX) {
    walker.Problem(offset, "image record offset is outside the buffer");
    return;
  }
  if (IsCurrentRecord(buf, offset)) {
    if (node.label.empty()) node.label = "image";
    DescribeCurrentImage(walker, buf, offset, node);
  } else {
    DescribeLegacyImage(walker, buf, offset, node);
  }
}

void DescribeIcon(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  if (offset < 0 || offset > INT32_MAX) {
    walker.Problem(offset, "icon record offset is outside the buffer");
    return;
  }
  // Reads without a bounds check of its own, so each branch below tests the record's size before
  // using it.
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  if (!IsCurrentRecord(buf, offset)) {
    if (node.label.empty()) node.label = "icon (legacy)";
    // The picture's offset is the last field needed: four bytes at kLegacyImageAt, which end the
    // 28-byte record.
    if (!buf.Has(offset, CISIcon::kLegacyImageAt + 4)) {
      walker.Problem(offset, "legacy icon record (28 bytes) reaches past the end of the buffer");
      return;
    }
    const int32_t type = word(4);
    node.Add("legacy type", int64_t{type});
    if (type != CISIcon::kLegacyType) {
      walker.Problem(offset, "legacy icon record has type " + std::to_string(type) +
                                 ", not 3; it would be refused");
      return;
    }
    node.Add("icon id", int64_t{word(CISIcon::kLegacyIconIdAt)});
    // Labelled before the call, so DescribeImage keeps "picture". The legacy icon stores only an
    // offset, and DescribeImage decides for itself whether a current or a legacy image lies there.
    // The child is added even when its description stopped at a problem.
    Node picture;
    picture.label = "picture";
    DescribeImage(walker, buf.Nested(), word(CISIcon::kLegacyImageAt), picture);
    node.children.push_back(std::move(picture));
    return;
  }
  if (node.label.empty()) node.label = "icon";
  if (!buf.Has(offset, CISIcon::kHeaderSize)) {
    walker.Problem(offset, "icon header (68 bytes) reaches past the end of the buffer");
    return;
  }
  const int32_t imageOffset = word(CISIcon::kImageOffsetAt);
  const int32_t imageSize = word(CISIcon::kImageSizeAt);
  node.Add("icon id", int64_t{word(CISIcon::kIconIdAt)});
  node.Add("picture offset", int64_t{imageOffset});
  node.Add("picture size", int64_t{imageSize});
  // An offset inside the header or a size of 0 means there is no picture to follow.
  if (imageOffset < word(rec::kHeaderSizeAt) || imageSize == 0) {
    walker.Problem(offset, "icon has no picture record; it would be refused");
    return;
  }
  // A current icon's picture is a record of its own, so it goes back through the walker instead of
  // straight to DescribeImage.
  node.children.push_back(walker.Record(buf.Nested(), imageOffset, "picture"));
}

void DescribeIconList(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  if (!buf.Has(offset, CISIconList::kHeaderSize)) {
    walker.Problem(offset, "icon-list header (56 bytes) reaches past the end of the buffer");
    return;
  }
  const int32_t count = buf.I32(offset + rec::kChildCountAt);
  const int32_t dir = buf.I32(offset + rec::kDirectoryOffsetAt);
  // An empty list is valid and reported as 0 icons; its directory offset is not looked at.
  if (count <= 0) {
    node.Add("icons", int64_t{0});
    return;
  }
  if (!rec::DirectoryFits(buf, dir, count)) return;  // the walker reports the directory
  // Entries fall into three groups: icons, blanks and wrong types. A directory of icon 7, a blank
  // and icon 9 gives 2 icons, 1 empty entry and the ids "7, 9".
  int64_t icons = 0, empty = 0;
  std::string ids;
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buf, dir, count, i);
    if (e.type == rec::kIcon) {
      ++icons;
      int32_t id = 0;
      // The checked read guards against an entry pointing outside the buffer. Such an icon is
      // still counted but adds no id, so there can be fewer ids than icons.
      if (buf.ReadI32(int64_t{e.offset} + CISIcon::kIconIdAt, id)) {
        if (!ids.empty()) ids += ", ";
        ids += std::to_string(id);
      }
    } else if (e.type == 0 && e.offset == 0 && e.size == 0) {
      ++empty;  // an icon without a picture wrote nothing
    } else {
      // Reported against the directory's offset, and the loop goes on, so one bad entry does not
      // hide the rest.
      walker.Problem(dir, "icon-list entry " + std::to_string(i) + " has type " +
                              std::to_string(e.type) + ", not 3; the list skips it");
    }
  }
  node.Add("icons", icons);
  // Shown only when there are blanks, unlike the icon count and the ids, which are added even when
  // no icon was found.
  if (empty > 0) node.Add("empty entries", empty);
  node.Add("icon ids", ids);
}

}  // namespace kv::inspect
