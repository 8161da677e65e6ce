/*
 * Describes image, icon and icon-list records for the inspector and reports what would make a
 * loader refuse them. DescribeImage and DescribeIcon first settle whether a record is current or
 * legacy, then show stored fields and run the checks that later reads depend on. The data of a
 * current image are examined only for format and size, while a legacy picture is really decoded
 * after its declared size has been tested. An icon has its picture described by the walker as a
 * child node. The image and icon views choose a label only where the caller left it empty.
 */
#include "inspect/ImageViews.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/CISIcon.h"
#include "imaging/CISIconList.h"
#include "imaging/CISImage.h"
#include "imaging/ImageDecodeContext.h"
#include "imaging/LegacyImageDecoder.h"
#include "model/RecordFormat.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/Texture.h"

namespace kv::inspect {

namespace {

// Stored codes index this table directly, so its order must follow them. FileFormatName names the
// format found in the data instead; a current image's node shows both.
const char* StoredFormatName(int32_t code) {
  static const char* const kNames[] = {"BMP", "JPEG", "PNG", "DDS", "DIB", "HDR", "PFM"};
  return code >= 0 && code < CISImage::kRecordFormatCount ? kNames[code] : "unknown";
}

const char* FileFormatName(ImageFileFormat f) {
  switch (f) {
    case ImageFileFormat::Bmp:
      return "BMP";
    case ImageFileFormat::Jpg:
      return "JPEG";
    case ImageFileFormat::Tga:
      return "TGA";
    case ImageFileFormat::Png:
      return "PNG";
    case ImageFileFormat::Dds:
      return "DDS";
    case ImageFileFormat::Ppm:
      return "PPM";
    case ImageFileFormat::Dib:
      return "DIB";
    case ImageFileFormat::Hdr:
      return "HDR";
    case ImageFileFormat::Pfm:
      return "PFM";
    default:
      return "unknown";
  }
}

// Whatever is not 0, 1 or 2, negative values included, is named GIF, in step with DecodeImageData,
// which sends all such data to the GIF reader.
const char* EncodingName(int32_t encoding) {
  switch (encoding) {
    case kEncodingDib:
      return "packed DIB";
    case kEncodingJpeg:
      return "JPEG";
    case kEncodingZlib:
      return "zlib pixels";
    default:
      return "GIF";
  }
}

// The largest picture the image loaders take: each side at most
// Texture::kMaxSide and at most ImageFile::kMaxPixels pixels, also once a
// picture file's sides are rounded up to powers of two for its texture.
constexpr int64_t kLargestSide = Texture::kMaxSide;

// Tests the picture as it is and again at the rounded size: 1025 x 600 must also pass as 2048 x
// 1024. The first test has to come first, because it limits both sides to 1 through kLargestSide
// before they are cast to 32 bits.
bool FileSizeAllowed(int64_t w, int64_t h) {
  const auto fits = [](int64_t x, int64_t y) {
    return x >= 1 && y >= 1 && x <= kLargestSide && y <= kLargestSide &&
           x * y <= ImageFile::kMaxPixels;
  };
  return fits(w, h) && fits(ImageFile::NextPowerOfTwo(static_cast<int32_t>(w)),
                            ImageFile::NextPowerOfTwo(static_cast<int32_t>(h)));
}

// A legacy picture is decoded whole, then copied into a texture of its size.
bool LegacySizeAllowed(int64_t w, int64_t h) {
  // The decoder's own limit and the texture's side limit both have to hold, since the picture
  // passes through both stages.
  return PackedDib::SizeAllowed(w, h) && w <= kLargestSide && h <= kLargestSide;
}

std::string SizeLimitText(int64_t w, int64_t h) {
  return "the picture (" + std::to_string(w) + " x " + std::to_string(h) +
         ") exceeds the size limit (at most " + std::to_string(kLargestSide) +
         " pixels a side and " + std::to_string(PackedDib::kMaxPixels) +
         " pixels in all); the image would be refused";
}

// The size a legacy record's data declare, before decoding; false when the
// data do not say.
bool LegacyDeclaredSize(const RecordBuffer& buf, int64_t offset, int32_t encoding,
                        const uint8_t* data, int32_t size, int64_t& w, int64_t& h) {
  if (encoding == kEncodingZlib) {
    w = buf.I32(offset + LegacyImageRecord::kWidthAt);
    h = buf.I32(offset + LegacyImageRecord::kHeightAt);
    return true;
  }
  const auto i32 = [&](int32_t at) {
    // memcpy is used because the data may start at any address. The lambda checks no range; the
    // size test in the DIB branch must come before its calls.
    int32_t v = 0;
    std::memcpy(&v, data + at, 4);
    return int64_t{v};
  };
  if (encoding == kEncodingDib) {
    if (size < PackedDib::kHeaderSize) return false;
    w = i32(PackedDib::kWidthAt);
    // i32 returns 64 bits, so the lowest stored height, -2147483648, becomes 2147483648 without
    // overflow.
    h = std::abs(i32(PackedDib::kHeightAt));  // negative: rows stored top-down
    return true;
  }
  if (encoding == kEncodingJpeg) {
    ImageInfo info;
    if (!ImageFile::GetInfo(data, static_cast<size_t>(size), info)) return false;
    w = info.width;
    h = info.height;
    return true;
  }
  return false;  // GIF: each image names its own size; the decoded size is checked
}

// Has comes first, so that magic and version are read only from a complete header. A record with
// the magic but a version below kVersion counts as legacy, just like one without the magic.
bool IsCurrentRecord(const RecordBuffer& buf, int64_t offset) {
  return buf.Has(offset, rec::kCommonHeaderSize) &&
         buf.U32(offset + rec::kMagicAt) == rec::kMagic &&
         buf.F32(offset + rec::kVersionAt) >= rec::kVersion;
}

// The stored fields are shown before they are judged, so a refused record still displays its
// values. Faults of format, size and depth are noted and the checks go on, which lets one record
// report several. From the data offset on, each step needs the one before it, so the first fault
// there ends the view.
void DescribeCurrentImage(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  if (!buf.Has(offset, CISImage::kHeaderSize)) {
    walker.Problem(offset, "image header (80 bytes) " + OutsideText(buf, offset));
    return;
  }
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

  if (format < 0 || format >= CISImage::kRecordFormatCount)
    walker.Problem(offset, "image format code " + std::to_string(format) +
                               " is not 0..6; the image would be refused");
  if (width < 1 || height < 1)
    walker.Problem(offset, "image size " + std::to_string(width) + " x " + std::to_string(height) +
                               " is empty; the image would be refused");
  if (bits != 32)
    walker.Problem(
        offset, "image depth " + std::to_string(bits) + " is not 32; the image would be refused");
  // With an 80-byte header, a data offset of 0 or 79 counts as missing data and 80 is the first
  // one accepted.
  if (dataOffset < headerSize || dataSize < 1) {
    walker.Problem(offset, "image data (offset " + std::to_string(dataOffset) + ", size " +
                               std::to_string(dataSize) +
                               ") is missing; the image would be refused");
    return;
  }
  // The data offset is taken from the start of buf, so the record's own offset is not added.
  const uint8_t* data = buf.At(dataOffset, dataSize);
  if (!data) {
    walker.Problem(dataOffset, "image data of " + std::to_string(dataSize) + " bytes " +
                                   OutsideText(buf, dataOffset));
    return;
  }
  ImageInfo info;
  // What the data say about themselves is shown beside the stored values, so a wrong format code
  // or size in the record can be spotted.
  if (!ImageFile::GetInfo(data, static_cast<size_t>(dataSize), info)) {
    walker.Problem(dataOffset,
                   "image data are not a picture file the loader reads (damaged or "
                   "of an unknown format); the image would be refused");
    return;
  }
  node.Add("file format", std::string(FileFormatName(info.format)));
  node.Add("file width", int64_t{info.width});
  node.Add("file height", int64_t{info.height});
  // The limit is applied to the file's own sides and not to the stored ones, because the file's
  // size is what counts when the two differ.
  if (!FileSizeAllowed(info.width, info.height)) {
    walker.Problem(dataOffset, SizeLimitText(info.width, info.height));
    return;
  }
  if (info.width != width || info.height != height)
    walker.Problem(offset, "stored size " + std::to_string(width) + " x " + std::to_string(height) +
                               " differs from the file's " + std::to_string(info.width) + " x " +
                               std::to_string(info.height) + " (the file's size is used)");
}

// Repeats the checks of DecodeLegacyImageRecord one at a time, so that each cause of a refusal
// gets its own message where the decoder would just return false.
void DescribeLegacyImage(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  if (node.label.empty()) node.label = "image (legacy)";
  if (!buf.Has(offset, LegacyImageRecord::kFieldsEnd)) {
    walker.Problem(offset, "legacy image record (40 bytes) " + OutsideText(buf, offset));
    return;
  }
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const int32_t type = word(LegacyImageRecord::kTypeAt);
  node.Add("legacy type", int64_t{type});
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
  // Only the zlib pixels depend on the record for their size; the other encodings carry it in the
  // data.
  if (encoding == kEncodingZlib) {
    node.Add("width", int64_t{word(LegacyImageRecord::kWidthAt)});
    node.Add("height", int64_t{word(LegacyImageRecord::kHeightAt)});
  }
  if (dataSize < 1) {
    walker.Problem(offset, "legacy image has no data (size " + std::to_string(dataSize) +
                               "); the image would be refused");
    return;
  }
  const uint8_t* data = buf.At(dataOffset, dataSize);
  if (!data) {
    walker.Problem(offset, "legacy image data (" + std::to_string(dataSize) + " bytes at offset " +
                               std::to_string(dataOffset) + ") " + OutsideText(buf, dataOffset));
    return;
  }
  int64_t declaredWidth = 0, declaredHeight = 0;
  // An oversized picture is reported as such here; InflatePixels, for one, would simply fail and
  // the data would be called damaged. Sides of 0 or less are let through to the decoder: a zlib
  // record 0 wide and 10 high is turned down by InflatePixels and ends in the message below,
  // unless its data are a GIF file.
  if (LegacyDeclaredSize(buf, offset, encoding, data, dataSize, declaredWidth, declaredHeight) &&
      declaredWidth > 0 && declaredHeight > 0 &&
      !LegacySizeAllowed(declaredWidth, declaredHeight)) {
    walker.Problem(dataOffset, SizeLimitText(declaredWidth, declaredHeight));
    return;
  }
  ImageDecodeContext context;
  // The cast keeps the value, as DescribeImage has stopped offsets above INT32_MAX. A picture that
  // decodes but cannot be brought to 32 bits counts as failed too. The pixels are dropped with the
  // context on return; the view needs only the size.
  if (!DecodeLegacyImageRecord(buf, static_cast<int32_t>(offset), context) ||
      !ConvertTo32Bit(context)) {
    walker.Problem(dataOffset, std::string("legacy image data do not decode as ") +
                                   EncodingName(encoding) +
                                   " (damaged); the image would be refused");
    return;
  }
  node.Add("decoded width", int64_t{context.Width});
  node.Add("decoded height", int64_t{context.Height});
  // Catches pictures whose size was not known before decoding, such as GIF data.
  if (!LegacySizeAllowed(context.Width, context.Height))
    walker.Problem(dataOffset, SizeLimitText(context.Width, context.Height));
}

}  // namespace

void DescribeImage(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  // The legacy decoder takes a 32-bit offset, so larger ones are stopped before the cast further
  // down.
  if (offset < 0 || offset > INT32_MAX) {
    walker.Problem(offset, "image record " + OutsideText(buf, offset));
    return;
  }
  // Everything not recognised as current goes to the legacy view, even a record too short for the
  // common header; the length and type checks there deal with it.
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
    walker.Problem(offset, "icon record " + OutsideText(buf, offset));
    return;
  }
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  if (!IsCurrentRecord(buf, offset)) {
    if (node.label.empty()) node.label = "icon (legacy)";
    // The 28 bytes end just behind the image offset at +24.
    if (!buf.Has(offset, CISIcon::kLegacyImageAt + 4)) {
      walker.Problem(offset, "legacy icon record (28 bytes) " + OutsideText(buf, offset));
      return;
    }
    const int32_t type = word(LegacyImageRecord::kTypeAt);  // every legacy record: size, type
    node.Add("legacy type", int64_t{type});
    // Legacy icons and legacy images both carry type 3, so this word cannot tell them apart. Which
    // view runs depends on the field or directory that led to the record.
    if (type != CISIcon::kLegacyType) {
      walker.Problem(offset, "legacy icon record has type " + std::to_string(type) +
                                 ", not 3; it would be refused");
      return;
    }
    node.Add("icon id", int64_t{word(CISIcon::kLegacyIconIdAt)});
    node.children.push_back(walker.Picture(buf.Nested(), word(CISIcon::kLegacyImageAt), "picture"));
    return;
  }
  if (node.label.empty()) node.label = "icon";
  if (!buf.Has(offset, CISIcon::kHeaderSize)) {
    walker.Problem(offset, "icon header (68 bytes) " + OutsideText(buf, offset));
    return;
  }
  const int32_t imageOffset = word(CISIcon::kImageOffsetAt);
  const int32_t imageSize = word(CISIcon::kImageSizeAt);
  node.Add("icon id", int64_t{word(CISIcon::kIconIdAt)});
  node.Add("picture offset", int64_t{imageOffset});
  node.Add("picture size", int64_t{imageSize});
  // A size of 0, or an offset smaller than the header, stands for an icon without a picture. The
  // size serves only this test and its row; the picture is then found by its offset alone.
  if (imageOffset < word(rec::kHeaderSizeAt) || imageSize == 0) {
    walker.Problem(offset, "icon has no picture record; it would be refused");
    return;
  }
  node.children.push_back(walker.Picture(buf.Nested(), imageOffset, "picture"));
}

// Sums up the directory in a few rows and adds no child nodes. For an icon with id 3, an icon with
// id 7, an all-zero entry and one of type 4 it shows 2 icons, 1 empty entry and the ids "3, 7",
// and reports the last entry as a problem.
void DescribeIconList(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  if (!buf.Has(offset, CISIconList::kHeaderSize)) {
    walker.Problem(offset, "icon-list header (56 bytes) " + OutsideText(buf, offset));
    return;
  }
  const int32_t count = buf.I32(offset + rec::kChildCountAt);
  const int32_t dir = buf.I32(offset + rec::kDirectoryOffsetAt);
  // Without entries the directory is not looked at, and the id row is left out.
  if (count <= 0) {
    node.Add("icons", int64_t{0});
    return;
  }
  if (!rec::DirectoryFits(buf, dir, count)) return;  // the walker reports the directory
  int64_t icons = 0, empty = 0;
  std::string ids;
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buf, dir, count, i);
    if (e.type == rec::kIcon) {
      ++icons;
      int32_t id = 0;
      // The sum is made in 64 bits, so a huge entry offset cannot overflow. An icon whose id
      // cannot be read is still counted but is missing from the id list.
      if (buf.ReadI32(int64_t{e.offset} + CISIcon::kIconIdAt, id)) {
        if (!ids.empty()) ids += ", ";
        ids += std::to_string(id);
      }
    } else if (e.type == 0 && e.offset == 0 && e.size == 0) {
      ++empty;  // an icon without a picture wrote nothing
    } else {
      // An entry of type 0 with a nonzero offset or size lands here as well, since it is neither
      // an icon nor empty.
      walker.Problem(dir, "icon-list entry " + std::to_string(i) + " has type " +
                              std::to_string(e.type) + ", not 3; the list skips it");
    }
  }
  node.Add("icons", icons);
  if (empty > 0) node.Add("empty entries", empty);
  node.Add("icon ids", ids);
}

}  // namespace kv::inspect
