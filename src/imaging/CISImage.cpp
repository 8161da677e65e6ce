/*
 * Holds one 32-bit picture in a device texture and loads, saves, draws, copies and resizes it.
 * Each load decodes into a new texture and hands it to TakeTexture, which sets the texture and the
 * picture size together, so a failed load keeps the earlier picture. The texture can be larger
 * than the picture, so the methods work with Width and Height rather than the texture's own size.
 * The drawing methods all end in DrawStretched, and direct pixel work goes through LockPixels and
 * UnlockPixels, which have to be paired. Nearly everything depends on IsValid, which needs a
 * device as well as a texture and a size.
 */
#include "imaging/CISImage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ImageDecodeContext.h"
#include "imaging/ImageResampler.h"
#include "imaging/LegacyImageDecoder.h"
#include "model/CISFile.h"
#include "model/CISIOFile.h"
#include "model/FileData.h"
#include "model/RecordFormat.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/imagefile/ImageFile.h"

namespace kv {

namespace {

// The image-file format that a stored format code asks for.
ImageFileFormat RecordFormat(int32_t code) {
  // Save stores the code next to the bytes encoded by this choice, so the numbers belong to the
  // record layout and have to stay as they are for records already written. A code outside 0..6 is
  // encoded as PNG.
  switch (code) {
    case 0:
      return ImageFileFormat::Bmp;
    case 1:
      return ImageFileFormat::Jpg;
    case 2:
      return ImageFileFormat::Png;
    case 3:
      return ImageFileFormat::Dds;
    case 4:
      return ImageFileFormat::Dib;
    case 5:
      return ImageFileFormat::Hdr;
    case 6:
      return ImageFileFormat::Pfm;
    default:
      return ImageFileFormat::Png;
  }
}

// How a load filter code fits a picture into its power-of-two texture.
Filter LoadFilterOf(int32_t code) {
  // Only the low byte selects the filter; higher bits are ignored, and each value other than the
  // two named ones gives linear filtering.
  switch (code & 0xFF) {
    case CISImage::kFilterNone:
      return Filter::None;
    case CISImage::kFilterPoint:
      return Filter::Point;
    default:
      return Filter::Linear;
  }
}

// Right and bottom are exclusive edges, so a rectangle ending exactly at the width fits. The order
// of the edges is not tested here, which is why the callers combine this with HasArea.
bool Fits(const Rect& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// An inverted rectangle has a negative width or height and is refused just like an empty one.
bool HasArea(const Rect& r) { return r.Width() > 0 && r.Height() > 0; }

// The rectangle from (x, y) of the given size with left <= right, top <= bottom.
Rect Normalised(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The sums are formed in 64 bits before they are compared. A negative size extends to the left
  // or upwards: x = 10 with width -4 gives left 6 and right 10.
  const int64_t x2 = int64_t{x} + width;
  const int64_t y2 = int64_t{y} + height;
  return {static_cast<int32_t>(std::min<int64_t>(x, x2)),
          static_cast<int32_t>(std::min<int64_t>(y, y2)),
          static_cast<int32_t>(std::max<int64_t>(x, x2)),
          static_cast<int32_t>(std::max<int64_t>(y, y2))};
}

// A texture exactly width x height holding the top-left area of `texture`.
std::unique_ptr<Texture> CopyTopLeft(Texture& texture, int32_t width, int32_t height) {
  // Null stands both for a failure and for a texture that already has the right size, so
  // EncodePicture compares the sizes before it calls this.
  if (texture.Width() == width && texture.Height() == height) return nullptr;
  auto exact = Texture::Create(width, height, texture.Format());
  if (!exact) return nullptr;
  LockedRect from, to;
  if (!texture.Lock(from, kLockReadOnly)) return nullptr;
  if (!exact->Lock(to)) {
    // The source is already locked at this point and has to be released before leaving.
    texture.Unlock();
    return nullptr;
  }
  // Rows are copied one by one because the two textures may have different pitches. Four bytes per
  // pixel are assumed, and width and height must not exceed those of the source texture.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(to.bits) + static_cast<ptrdiff_t>(y) * to.pitch,
                static_cast<const uint8_t*>(from.bits) + static_cast<ptrdiff_t>(y) * from.pitch,
                static_cast<size_t>(width) * 4);
  exact->Unlock();
  texture.Unlock();
  return exact;
}

// Encodes the picture area of `texture` (not the padding of a power-of-two
// texture, so that a saved and reloaded picture keeps its size).
bool EncodePicture(Texture& texture, int32_t width, int32_t height, ImageFileFormat format,
                   std::vector<uint8_t>& out) {
  const bool exactSize = texture.Width() == width && texture.Height() == height;
  std::unique_ptr<Texture> exact;
  if (!exactSize) {
    exact = CopyTopLeft(texture, width, height);
    if (!exact) return false;
  }
  // An encoder that succeeds but delivers no bytes counts as a failure, so Save never writes a
  // record with an empty data block.
  return ImageFile::SaveToMemory(exactSize ? texture : *exact, format, out) && !out.empty();
}

}  // namespace

CISImage::CISImage() = default;

CISImage::CISImage(GraphicsDevice* device, int32_t filter) : Device(device), LoadFilter(filter) {}

CISImage::CISImage(GraphicsDevice* device, int32_t width, int32_t height)
    : Device(device), LoadFilter(kFilterPoint) {
  // A failed creation is not reported from a constructor; the image is then simply not valid, and
  // the caller finds out through IsValid. The same holds for the loading constructors below.
  CreateBlank(width, height);
}

CISImage::CISImage(GraphicsDevice* device, const char16_t* path, uint32_t colourKey, int32_t filter)
    : Device(device), LoadFilter(filter) {
  LoadFromFile(path, colourKey);
}

CISImage::CISImage(GraphicsDevice* device, const uint8_t* data, int32_t size, uint32_t colourKey,
                   int32_t filter)
    : Device(device), LoadFilter(filter) {
  LoadFromMemory(data, size, colourKey);
}

CISImage::CISImage(GraphicsDevice* device, const char16_t* resourceType, int32_t resourceId,
                   uint32_t colourKey, int32_t filter)
    : Device(device), LoadFilter(filter) {
  LoadFromResource(resourceType, resourceId, colourKey);
}

CISImage::~CISImage() = default;

std::unique_ptr<CISObject> CISImage::NewInstance() const {
  // The new object shares the device and the load filter but starts without a picture.
  return std::make_unique<CISImage>(Device, LoadFilter);
}

std::unique_ptr<CISObject> CISImage::Clone() const {
  auto copy = std::make_unique<CISImage>(Device, LoadFilter);
  // CopyImageFrom refuses a source without a valid picture, so cloning an empty image gives null
  // rather than an empty clone.
  if (!copy->CopyImageFrom(this)) return nullptr;
  return copy;
}

// ---------------------------------------------------------------------------
// State

bool CISImage::IsValid() const { return Device && TextureObject && Width > 0 && Height > 0; }

bool CISImage::SetDevice(GraphicsDevice* device) {
  // The first device stays: a second call is refused even with the same pointer. Only Reset and
  // CopyImageFrom exchange the device of an existing image.
  if (Device || !device) return false;
  Device = device;
  return true;
}

bool CISImage::SetLoadFilter(int32_t filter) {
  // The filter is used at the next load; a picture already present is not changed by it.
  LoadFilter = filter;
  return true;
}

void CISImage::TakeTexture(std::unique_ptr<Texture> texture, int32_t width, int32_t height) {
  TextureObject = std::move(texture);
  Width = width;
  Height = height;
  // This is the length of one packed picture row, 400 bytes for a width of 100. It is not the
  // pitch of the texture, which may be larger.
  RowBytes = 4 * width;
}

void CISImage::ReleaseTexture() {
  TextureObject.reset();
  // The sizes go to 0 together with the texture, so the size getters and GetSavedSize do not
  // describe a picture that is gone.
  Width = Height = RowBytes = 0;
}

void CISImage::ReleaseAll() {
  CISObject::ReleaseAll();
  // Device and LoadFilter are kept, so the image can load a new picture straight away. Reset is
  // the call that replaces them too.
  ReleaseTexture();
}

void CISImage::Reset(GraphicsDevice* device, int32_t filter) {
  CISObject::ResetToDefaults();
  ReleaseTexture();
  Device = device;
  LoadFilter = filter;
}

// ---------------------------------------------------------------------------
// Creation and loading

bool CISImage::CreateBlank(int32_t width, int32_t height) {
  if (!Device || width <= 0 || height <= 0) return false;
  // A valid picture that already has this size is kept along with its pixels. A caller that needs
  // a certain content has to write it, as LoadLegacyRecord does with WritePixels.
  if (IsValid() && Width == width && Height == height) return true;
  auto texture = Device->CreateTexture(width, height, TextureFormat::A8R8G8B8);
  if (!texture) return false;
  TakeTexture(std::move(texture), width, height);
  return true;
}

bool CISImage::LoadImageFile(const uint8_t* data, size_t size, uint32_t colourKey) {
  ImageLoadOptions options;
  // The texture may be rounded up to powers of two, so the picture size is taken from info and not
  // from the texture: a 100 x 50 picture can sit in a 128 x 64 texture.
  options.size = ImageSize::PowerOfTwo;
  options.filter = LoadFilterOf(LoadFilter);
  options.colourKey = colourKey;
  ImageInfo info;
  auto texture = ImageFile::LoadFromMemory(data, size, options, &info);
  // All checks come before TakeTexture, so the old picture is replaced only by one with a usable
  // size.
  if (!texture || info.width <= 0 || info.height <= 0) return false;
  TakeTexture(std::move(texture), info.width, info.height);
  return true;
}

bool CISImage::LoadFromMemory(const uint8_t* data, int32_t size, uint32_t colourKey) {
  // The size has to be tested while it is still signed; a negative value cast to size_t would
  // become a huge length.
  if (!Device || !data || size <= 0) return false;
  return LoadImageFile(data, static_cast<size_t>(size), colourKey);
}

bool CISImage::LoadFromResource(const char16_t* resourceType, int32_t resourceId,
                                uint32_t colourKey) {
  if (!Device || !resourceType) return false;
  int32_t size = 0;
  const uint8_t* data = LoadResourceData(resourceType, resourceId, &size);
  // A resource that is not found and one that is empty both end here, before the decoder is
  // called.
  if (!data || size <= 0) return false;
  return LoadImageFile(data, static_cast<size_t>(size), colourKey);
}

bool CISImage::LoadFromFile(const char16_t* path, uint32_t colourKey) {
  if (!Device || !path) return false;
  ImageLoadOptions options;
  options.size = ImageSize::PowerOfTwo;
  options.filter = LoadFilterOf(LoadFilter);
  options.colourKey = colourKey;
  ImageInfo info;
  // The path is converted to UTF-8 for the loader; the options and the final checks are the same
  // as in LoadImageFile.
  auto texture = ImageFile::LoadFromFile(Utf16ToUtf8(path), options, &info);
  if (!texture || info.width <= 0 || info.height <= 0) return false;
  TakeTexture(std::move(texture), info.width, info.height);
  return true;
}

bool CISImage::SaveToFile(const char16_t* path, int32_t fileFormat) const {
  if (!IsValid() || !path) return false;
  std::vector<uint8_t> bytes;
  // Here fileFormat is an ImageFileFormat value used directly, whereas Save passes its record code
  // through RecordFormat. The two numberings must not be mixed.
  if (!EncodePicture(*TextureObject, Width, Height, static_cast<ImageFileFormat>(fileFormat),
                     bytes))
    return false;
  // WriteBytes takes an int32 length, so a larger result is refused before the file is opened and
  // an existing file is not truncated for it.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  CISIOFile file;
  if (!file.Open(path, u"wb")) return false;
  const bool written = file.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  // Close runs first in this expression so that the file is closed even after a failed write, and
  // a failed close also makes the result false.
  return file.Close() && written;
}

// ---------------------------------------------------------------------------
// Persistence

// An upper bound of what Save writes in any of its formats: the widest
// stores 12 bytes per pixel (PFM); a few kilobytes cover a format's own
// headers and tables (JPEG's are the largest).
int32_t CISImage::GetSavedSize() const {
  // The product is formed in 64 bits. A 100 x 50 picture counts 5000 pixels and 60000 bytes for
  // them, while 20000 x 20000 would need 4.8 billion bytes and is cut to INT32_MAX at the end.
  const int64_t pixels = int64_t{Width} * Height;
  const int64_t size = int64_t{GetNameSavedSize()} + 240 + 12 * pixels +
                       (pixels > 0 ? kFileHeadroom : 0) + GetParametersSavedSize();
  return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int32_t CISImage::Save(CISFile* file, int32_t offset, void* context,
                       ChildDirectory* directory) const {
  if (!IsValid() || !file) return offset;
  const int32_t code = FormatFromContext(context);
  std::vector<uint8_t> bytes;
  // Encoding happens before the record is begun, so a picture that cannot be encoded leaves the
  // file untouched and the offset unchanged.
  if (!EncodePicture(*TextureObject, Width, Height, RecordFormat(code), bytes)) return offset;
  // Half the int32 range is the limit for the data, which leaves room for the header, name and
  // parameters in a record whose offsets are also int32.
  if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) return offset;

  RecordWriter writer(file, offset, kHeaderSize, rec::kImage, rec::kImage, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  // The position is only known once the bytes have been added, so it is kept here and entered in
  // the header below.
  const int32_t dataOffset = writer.AddBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  SaveParameters(writer, context);
  // The directory offset is set to the start of the parameter list. That value is read back from
  // the record, so this must follow SaveParameters.
  writer.PutI32(rec::kDirectoryOffsetAt, writer.GetI32(rec::kParamOffsetAt));
  writer.PutI32(kFormatAt, code);
  writer.PutI32(kDataOffsetAt, dataOffset);
  writer.PutI32(kDataSizeAt, static_cast<int32_t>(bytes.size()));
  writer.PutI32(kWidthAt, Width);
  writer.PutI32(kHeightAt, Height);
  // LoadCurrent refuses a record with any other depth, so the two have to change together.
  writer.PutI32(kBitsAt, 32);
  return writer.Finish(directory);
}

bool CISImage::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  if (!buffer.valid()) return false;
  rec::Header header;
  if (!rec::ReadHeader(buffer, offset, header)) return false;
  // The type check below applies to current records only; a legacy record goes to its own decoder,
  // which decides whether it can read it.
  if (!rec::IsCurrent(header)) return LoadLegacyRecord(buffer, offset, device);
  if (header.type != rec::kImage) return false;
  return LoadCurrent(buffer, offset, header, device);
}

bool CISImage::LoadCurrent(const RecordBuffer& buffer, int32_t offset, const rec::Header& header,
                           GraphicsDevice* device) {
  const int64_t base = offset;
  // This one check covers the whole header, so the fields below can be read without testing each
  // of them.
  if (!buffer.Has(base, kHeaderSize)) return false;
  const int32_t format = buffer.I32(base + kFormatAt);
  const int32_t dataOffset = buffer.I32(base + kDataOffsetAt);
  const int32_t dataSize = buffer.I32(base + kDataSizeAt);
  const int32_t width = buffer.I32(base + kWidthAt);
  const int32_t height = buffer.I32(base + kHeightAt);
  const int32_t bits = buffer.I32(base + kBitsAt);
  // Data cannot start inside the header. Width and height are only tested here: the size the image
  // ends up with comes from the decoded data.
  if (dataOffset < header.headerSize || dataSize < 1 || width < 1 || height < 1 || bits != 32)
    return false;
  // The format code is checked for its range but not passed on, because LoadFromMemory gets only
  // the bytes.
  if (format < 0 || format >= kRecordFormatCount) return false;
  // The range of the data is tested against the buffer here; a null result means it cannot be used
  // and ends the load.
  const uint8_t* data = buffer.At(dataOffset, dataSize);
  if (!data) return false;
  // The name must be readable before anything changes.
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  // This has an effect only on an image without a device. One that already has a device keeps it
  // and loads there, whatever was passed in.
  SetDevice(device);
  if (!Device) return false;
  if (!LoadFromMemory(data, dataSize, kRecordColourKey)) return false;
  // The object fields are read after the picture has loaded, so a picture that fails to decode
  // does not leave the new name on the old picture.
  LoadObjectFields(buffer, header);
  return true;
}

bool CISImage::LoadLegacyRecord(const RecordBuffer& buffer, int32_t offset,
                                GraphicsDevice* device) {
  ImageDecodeContext context;
  // Legacy records are first decoded into plain memory and brought to 32 bits, independent of any
  // device.
  if (!DecodeLegacyImageRecord(buffer, offset, context) || !ConvertTo32Bit(context)) return false;
  // WritePixels reads rows of 4 x Width bytes, so another depth must not get past this point.
  if (context.BitsPerPixel != 32) return false;
  // JPEG and packed-DIB data decode to bottom-up rows (the DIB convention);
  // they are turned top-down so that the picture stands upright. GIF data
  // come out top-down already and zlib pixels are stored top-down.
  const bool bottomUp = context.DecodedAs == kEncodingDib || context.DecodedAs == kEncodingJpeg;
  if (bottomUp && !FlipRows(32, context.Height, context.Pixels(), context.Width)) return false;
  // As in LoadCurrent, a device that the image already has takes precedence over the one given.
  SetDevice(device);
  if (!Device) return false;
  // Rows go to the texture in their memory order, the first at the top. A
  // picture that cannot be made is reported as a failed load.
  return CreateBlank(context.Width, context.Height) && WritePixels(context.Pixels());
}

// ---------------------------------------------------------------------------
// Pixels

LockedRect CISImage::LockPixels() {
  // A failed lock is shown by null bits, which the callers test. After a successful lock every way
  // out has to pass through UnlockPixels.
  LockedRect locked;
  if (!IsValid() || !TextureObject->Lock(locked)) return {};
  return locked;
}

// Without a texture this returns false and does nothing.
bool CISImage::UnlockPixels() { return TextureObject && TextureObject->Unlock(); }

// The input must hold Height rows of RowBytes each, without gaps. With a width of 3 a row has 12
// bytes, so row 2 starts at byte 24 of the input but at 2 x pitch in the texture.
bool CISImage::WritePixels(const uint8_t* pixels) {
  if (!pixels) return false;
  const LockedRect locked = LockPixels();
  if (!locked.bits) return false;
  auto* dst = static_cast<uint8_t*>(locked.bits);
  const auto rowBytes = static_cast<size_t>(RowBytes);
  for (int32_t y = 0; y < Height; ++y)
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * locked.pitch, pixels + y * rowBytes, rowBytes);
  UnlockPixels();
  return true;
}

bool CISImage::Fill(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  const LockedRect locked = LockPixels();
  if (!locked.bits) return false;
  // In memory A8R8G8B8 is stored as blue, green, red, alpha, so opaque red becomes the bytes 0, 0,
  // 255, 255.
  const uint8_t pixel[4] = {blue, green, red, alpha};
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch;
    // Only the picture area is filled; any part of the texture beyond Width and Height keeps its
    // content.
    for (int32_t x = 0; x < Width; ++x) std::memcpy(row + 4 * x, pixel, 4);
  }
  UnlockPixels();
  return true;
}

bool CISImage::FlipVertical() {
  const LockedRect locked = LockPixels();
  if (!locked.bits) return false;
  const auto pitch = static_cast<size_t>(locked.pitch);
  // The row buffer is allocated without exceptions, because a throw here would leave the texture
  // locked.
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[pitch]);
  if (!scratch) {
    UnlockPixels();
    return false;
  }
  auto* bits = static_cast<uint8_t*>(locked.bits);
  // Rows are swapped in pairs from the outside in: a height of 5 swaps 0 with 4 and 1 with 3. The
  // mirror line comes from Height and not from the texture's height, so the picture stays at the
  // top of a larger texture.
  for (int32_t i = 0; i < Height / 2; ++i) {  // an odd middle row stays
    uint8_t* top = bits + static_cast<size_t>(i) * pitch;
    uint8_t* bottom = bits + static_cast<size_t>(Height - 1 - i) * pitch;
    std::memcpy(scratch.get(), top, pitch);
    std::memcpy(top, bottom, pitch);
    std::memcpy(bottom, scratch.get(), pitch);
  }
  UnlockPixels();
  return true;
}

bool CISImage::FlipHorizontal() {
  const LockedRect locked = LockPixels();
  if (!locked.bits) return false;
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch;
    // Pixels are swapped as whole 4-byte units, which keeps the channel order. With a width of 4,
    // pixel 0 changes places with 3 and 1 with 2; going beyond the middle would swap them back.
    for (int32_t i = 0; i < Width / 2; ++i) {
      uint8_t pixel[4];
      std::memcpy(pixel, row + 4 * i, 4);
      std::memcpy(row + 4 * i, row + 4 * (Width - 1 - i), 4);
      std::memcpy(row + 4 * (Width - 1 - i), pixel, 4);
    }
  }
  UnlockPixels();
  return true;
}

// ---------------------------------------------------------------------------
// Drawing

bool CISImage::DrawStretched(SpriteBatch* sprite, const Rect& targetRect, const Rect& sourceRect,
                             uint32_t colour) const {
  // The source must have an area because its width and height are divisors below. The target is
  // not tested: a size of 0 gives a scale of 0.
  if (!IsValid() || !sprite || !HasArea(sourceRect)) return false;
  const float sx = static_cast<float>(targetRect.Width()) / static_cast<float>(sourceRect.Width());
  const float sy =
      static_cast<float>(targetRect.Height()) / static_cast<float>(sourceRect.Height());
  // The matrix set below replaces the sprite's transform and is not combined with it, so target
  // coordinates are taken as they are. The old transform is put back whether or not the draw
  // succeeds.
  const Matrix saved = sprite->GetTransform();
  Matrix m = Matrix::Identity();
  // The sprite draws the source at the origin, and the matrix scales and then moves it. A 10 x 20
  // source and the target (50, 60, 90, 100) give the scales 4 and 2, so the corner (10, 20) lands
  // on 40 + 50 = 90 and 40 + 60 = 100.
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  m.m[3][0] = static_cast<float>(targetRect.left);
  m.m[3][1] = static_cast<float>(targetRect.top);
  sprite->SetTransform(m);
  const bool drawn = sprite->Draw(TextureObject.get(), &sourceRect, nullptr, nullptr, colour);
  sprite->SetTransform(saved);
  return drawn;
}

bool CISImage::DrawSized(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint32_t colour) const {
  // A negative size only changes the side of (x, y) on which the picture lies. Normalising the
  // rectangle keeps the scale positive, so the picture is not mirrored.
  return DrawStretched(sprite, Normalised(x, y, width, height), Rect{0, 0, Width, Height}, colour);
}

bool CISImage::DrawScaled(SpriteBatch* sprite, int32_t x, int32_t y, double scaleX, double scaleY,
                          uint32_t colour) const {
  const double w = Width * scaleX;
  const double h = Height * scaleY;
  // The comparisons are written in negated form so that NaN is refused along with infinity and
  // values too large for int32; converting any of them would be undefined.
  if (!(std::abs(w) < 2147483647.0) || !(std::abs(h) < 2147483647.0)) return false;
  // Sizes are truncated: a width of 15 at scale 0.5 gives 7.5 and is drawn 7 wide.
  return DrawSized(sprite, x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), colour);
}

bool CISImage::DrawAt(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t colour) const {
  return DrawScaled(sprite, x, y, 1.0, 1.0, colour);
}

bool CISImage::DrawFitted(SpriteBatch* sprite, const Rect& rect, uint32_t colour) const {
  // This check has to come first, because Height and Width are divisors below.
  if (!IsValid() || !sprite) return false;
  const int32_t rw = rect.Width();
  const int32_t rh = rect.Height();
  // The smaller ratio makes the whole picture fit with its proportions kept. A 200 x 100 picture
  // in a 100 x 100 rectangle gets min(1.0, 0.5) = 0.5, is drawn 100 x 50 and starts (100 - 50) / 2
  // = 25 below the top.
  const double s = std::min(static_cast<double>(rh) / Height, static_cast<double>(rw) / Width);
  const auto w = static_cast<int32_t>(Width * s);
  const auto h = static_cast<int32_t>(Height * s);
  const int32_t x = rect.left + ((rw - w) >> 1);
  const int32_t y = rect.top + ((rh - h) >> 1);
  return DrawStretched(sprite, Rect{x, y, x + w, y + h}, Rect{0, 0, Width, Height}, colour);
}

// Mode 0 stretches the source once, 1 repeats it across with its height stretched to the target, 2
// repeats it downwards with its width stretched, and 3 repeats it both ways at its own size. Other
// modes are refused.
bool CISImage::DrawTiled(SpriteBatch* sprite, const Rect& targetRect, const Rect& sourceRect,
                         int32_t tileMode, uint32_t colour) const {
  if (!IsValid() || !sprite) return false;
  if (tileMode == 0) return DrawStretched(sprite, targetRect, sourceRect, colour);
  if (tileMode < 1 || tileMode > 3) return false;

  const int32_t sw = sourceRect.Width();
  const int32_t sh = sourceRect.Height();
  // Besides being meaningless as a tile, a size of 0 would keep the loops below from ever
  // advancing.
  if (sw <= 0 || sh <= 0) return false;

  // Move the source rectangle (not resize it) inside the picture, keeping its
  // distance from the picture's bottom edge where it can.
  const int32_t left = std::clamp(sourceRect.left, 0, std::max(Width - sw, 0));
  // With a picture height of 64 and a source from 50 to 80, the distance 64 - 80 = -16 is raised
  // to 0, so top becomes 64 - 30 - 0 = 34 and the source covers 34 to 64. The inner max keeps the
  // upper bound of the clamp from falling below 0.
  const int32_t fromBottom = std::clamp(Height - sourceRect.bottom, 0, std::max(Height - sh, 0));
  const int32_t top = Height - sh - fromBottom;
  const Rect source{left, top, left + sw, top + sh};

  bool ok = true;
  if (tileMode == 1) {
    // The 64-bit counter lets the last step go past the right edge without overflow, even for a
    // target near the int32 limit.
    for (int64_t x = targetRect.left; x < targetRect.right; x += sw) {
      // The last tile is cut and its source is cut by the same amount, so it is not squeezed: a
      // target 25 wide with a 10 wide source gives tiles of 10, 10 and 5.
      const auto w = static_cast<int32_t>(std::min<int64_t>(sw, targetRect.right - x));
      const Rect tile{static_cast<int32_t>(x), targetRect.top, static_cast<int32_t>(x) + w,
                      targetRect.bottom};
      // The draw stands before ok in the expression, so a failed tile does not stop the following
      // ones but still makes the final result false.
      ok = DrawStretched(sprite, tile,
                         Rect{source.left, source.top, source.left + w, source.bottom}, colour) &&
           ok;
    }
  } else if (tileMode == 2) {
    for (int64_t y = targetRect.top; y < targetRect.bottom; y += sh) {
      // The same cut applies at the bottom edge; the top rows of the source are kept.
      const auto h = static_cast<int32_t>(std::min<int64_t>(sh, targetRect.bottom - y));
      const Rect tile{targetRect.left, static_cast<int32_t>(y), targetRect.right,
                      static_cast<int32_t>(y) + h};
      ok = DrawStretched(sprite, tile, Rect{source.left, source.top, source.right, source.top + h},
                         colour) &&
           ok;
    }
  } else {
    for (int64_t y = targetRect.top; y < targetRect.bottom; y += sh) {
      const auto h = static_cast<int32_t>(std::min<int64_t>(sh, targetRect.bottom - y));
      for (int64_t x = targetRect.left; x < targetRect.right; x += sw) {
        const auto w = static_cast<int32_t>(std::min<int64_t>(sw, targetRect.right - x));
        const Rect tile{static_cast<int32_t>(x), static_cast<int32_t>(y),
                        static_cast<int32_t>(x) + w, static_cast<int32_t>(y) + h};
        ok =
            DrawStretched(sprite, tile,
                          Rect{source.left, source.top, source.left + w, source.top + h}, colour) &&
            ok;
      }
    }
  }
  // In modes 1 to 3 a target without extent in the tiled direction draws nothing and still gives
  // true.
  return ok;
}

// ---------------------------------------------------------------------------
// Copying, resizing and resampling

bool CISImage::CopyImageFrom(const CISImage* image) {
  // Self, null and invalid sources are refused with false. Failures further down keep the picture
  // this image had and return whether it has one, so true there does not mean that the copy took
  // place.
  if (!image || image == this || !image->IsValid()) return false;
  Texture* from = image->TextureObject.get();
  if (from->Format() != TextureFormat::A8R8G8B8) return IsValid();
  // The new texture belongs to the source's device and has exactly the picture's size, so padding
  // around the source picture is not carried over.
  auto texture = image->Device->CreateTexture(image->Width, image->Height, TextureFormat::A8R8G8B8);
  if (!texture) return IsValid();
  LockedRect src, dst;
  if (!from->Lock(src, kLockReadOnly)) return IsValid();
  if (!texture->Lock(dst)) {
    from->Unlock();
    return IsValid();
  }
  // The smaller pitch limits each row so that neither texture is overrun: with a source pitch of
  // 512 and a target pitch of 400, each row copies 400 bytes.
  const auto rowBytes = static_cast<size_t>(std::min(src.pitch, dst.pitch));
  for (int32_t y = 0; y < image->Height; ++y)
    std::memcpy(static_cast<uint8_t*>(dst.bits) + static_cast<ptrdiff_t>(y) * dst.pitch,
                static_cast<const uint8_t*>(src.bits) + static_cast<ptrdiff_t>(y) * src.pitch,
                rowBytes);
  texture->Unlock();
  from->Unlock();

  // The members change only after the pixels are copied and both textures unlocked. The device has
  // to move along with the texture that was created on it.
  Device = image->Device;
  LoadFilter = image->LoadFilter;
  TakeTexture(std::move(texture), image->Width, image->Height);
  CopyObjectFrom(image);
  return IsValid();
}

bool CISImage::ResizeOnDevice(int32_t width, int32_t height, int32_t filter) {
  if (!IsValid() || width <= 0 || height <= 0) return false;
  // An equal size is a success without any copying, so the filter has no effect on the pixels in
  // that case.
  if (width == Width && height == Height) return true;
  auto texture = Device->CreateTexture(width, height, TextureFormat::A8R8G8B8);
  if (!texture) return false;
  // The source rectangle is the picture area, which keeps the padding of a larger texture out of
  // the result. The old texture is still needed here and is given up only after a successful copy.
  if (!CopyTextureOnDevice(Device, TextureObject.get(), Rect{0, 0, Width, Height}, texture.get(),
                           Rect{0, 0, width, height}, filter))
    return false;
  TakeTexture(std::move(texture), width, height);
  return true;
}

bool CISImage::Resample(int32_t width, int32_t height, int32_t mode) {
  if (!IsValid() || width <= 0 || height <= 0) return false;
  if (width == Width && height == Height) return true;
  auto texture = Device->CreateTexture(width, height, TextureFormat::A8R8G8B8);
  if (!texture) return false;
  Rect target{0, 0, width, height};
  // This follows the same steps as ResizeOnDevice but computes the pixels with ResampleTexture,
  // and mode selects the method.
  if (!ResampleTexture(TextureObject.get(), Rect{0, 0, Width, Height}, texture.get(), target, mode))
    return false;
  TakeTexture(std::move(texture), width, height);
  return true;
}

std::unique_ptr<CISImage> CISImage::ExtractRect(const Rect& rect) const {
  if (!IsValid() || !HasArea(rect)) return nullptr;
  // The new image is still 0 x 0, so the target rectangle cannot fit, and PrepareTarget creates
  // the texture at the size of the rectangle.
  auto image = std::make_unique<CISImage>(Device, LoadFilter);
  // The copy's result is not passed on. Null comes back only for an invalid image or a rectangle
  // without area; a rectangle reaching outside the picture gives an image without the copied
  // pixels.
  CopyRectToOnDevice(image.get(), Rect{0, 0, rect.Width(), rect.Height()}, rect, kCopyLinear);
  return image;
}

std::unique_ptr<CISImage> CISImage::ExtractRegion(int32_t x, int32_t y, int32_t width,
                                                  int32_t height) const {
  return ExtractRect(Normalised(x, y, width, height));
}

std::unique_ptr<CISImage> CISImage::ResampleRect(const Rect& rect) const {
  if (!IsValid() || !HasArea(rect)) return nullptr;
  auto image = std::make_unique<CISImage>(Device, LoadFilter);
  // The result is handled as in ExtractRect, but the pixels come from the resampler in nearest
  // mode instead of a linear device copy.
  ResampleRectTo(image.get(), Rect{0, 0, rect.Width(), rect.Height()}, rect, kResampleNearest);
  return image;
}

std::unique_ptr<CISImage> CISImage::ResampleRegion(int32_t x, int32_t y, int32_t width,
                                                   int32_t height) const {
  return ResampleRect(Normalised(x, y, width, height));
}

namespace {

// The shared checks of CopyRectToOnDevice and ResampleRectTo: a target
// rectangle that does not fit makes the target blank at its size.
bool PrepareTarget(const CISImage& source, CISImage* target, Rect& targetRect,
                   const Rect& sourceRect) {
  if (!target || !source.IsValid() || !HasArea(targetRect) || !HasArea(sourceRect)) return false;
  if (!Fits(targetRect, target->GetWidth(), target->GetHeight())) {
    // The rectangle's position is dropped with the old texture: an empty target and the rectangle
    // (5, 5, 25, 15) give a 20 x 10 picture and the rectangle (0, 0, 20, 10). The caller's
    // by-value rectangle is updated through the reference, so the copy that follows uses the new
    // one.
    target->CreateBlank(targetRect.Width(), targetRect.Height());
    targetRect = Rect{0, 0, target->GetWidth(), target->GetHeight()};
    // If an empty target could not be created, its size is still 0 x 0 and the work ends here.
    if (!HasArea(targetRect) || !Fits(targetRect, target->GetWidth(), target->GetHeight()))
      return false;
  }
  // The source is tested last, so the target may already have been remade when this returns false.
  return Fits(sourceRect, source.GetWidth(), source.GetHeight());
}

// In this direction the target is never remade: it must already be valid and contain the
// rectangle, otherwise nothing is changed.
bool CheckFrom(const CISImage& target, const CISImage* source, const Rect& sourceRect,
               const Rect& targetRect) {
  return source && source->IsValid() && target.IsValid() && HasArea(sourceRect) &&
         HasArea(targetRect) && Fits(targetRect, target.GetWidth(), target.GetHeight()) &&
         Fits(sourceRect, source->GetWidth(), source->GetHeight());
}

// Both callers have checked the source by now, and a valid image has a device, so the copy runs on
// the source's device.
GraphicsDevice* CopyDevice(const CISImage& source, const CISImage& target) {
  return source.GetDevice() ? source.GetDevice() : target.GetDevice();
}

}  // namespace

bool CISImage::CopyRectToOnDevice(CISImage* target, Rect targetRect, const Rect& sourceRect,
                                  int32_t filter) const {
  // The target's texture must be fetched after this call, because PrepareTarget may have replaced
  // it.
  if (!PrepareTarget(*this, target, targetRect, sourceRect)) return false;
  return CopyTextureOnDevice(CopyDevice(*this, *target), TextureObject.get(), sourceRect,
                             target->GetTexture(), targetRect, filter);
}

bool CISImage::CopyRectFromOnDevice(const CISImage* source, const Rect& sourceRect,
                                    const Rect& targetRect, int32_t filter) {
  if (!CheckFrom(*this, source, sourceRect, targetRect)) return false;
  return CopyTextureOnDevice(CopyDevice(*source, *this), source->GetTexture(), sourceRect,
                             TextureObject.get(), targetRect, filter);
}

bool CISImage::ResampleRectTo(CISImage* target, Rect targetRect, const Rect& sourceRect,
                              int32_t mode) const {
  if (!PrepareTarget(*this, target, targetRect, sourceRect)) return false;
  return ResampleTexture(TextureObject.get(), sourceRect, target->GetTexture(), targetRect, mode);
}

bool CISImage::ResampleRectFrom(const CISImage* source, const Rect& sourceRect,
                                const Rect& targetRect, int32_t mode) {
  if (!CheckFrom(*this, source, sourceRect, targetRect)) return false;
  // The resampler works on a local copy, so the caller's rectangle stays as it was given.
  Rect target = targetRect;
  return ResampleTexture(source->GetTexture(), sourceRect, TextureObject.get(), target, mode);
}

}  // namespace kv
