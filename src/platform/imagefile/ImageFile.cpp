// Recognition, decoding and encoding go through the codec table
// (ImageCodec.h); what is common to every format lives here: the limits on
// sizes, the texture's layout and stretch, the colour key, and the files.
#include "platform/imagefile/ImageFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/imagefile/ImageCodec.h"
#include "platform/imagefile/TexelStretch.h"

namespace kv {
namespace {

// Loads picture bytes into textures and encodes textures back into picture bytes. On loading,
// ReadInfo finds the codec and the size, the limits are checked, and only then is a texture
// created for the codec to decode into; colour keying and any stretch follow. Saving copies the
// texels into plain B, G, R, A rows before the codec sees them. The file functions wrap the memory
// ones, and the pixel limit is the only state shared between calls.
void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// Relaxed access is enough, because no other data depend on when a change of this value is seen.
std::atomic<int64_t> g_pixelLimit{ImageFile::kMaxPixels};

// The sides come in as 64-bit values so that the product cannot wrap: 40000 x 60000 is already
// beyond int32_t.
bool SizeAcceptable(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= Texture::kMaxSide && h <= Texture::kMaxSide &&
         w * h <= ImageFile::PixelLimit();
}

// The codec that reads the bytes and the picture's size and format from the
// header; null when no codec reads them.
const ImageCodec* ReadInfo(const uint8_t* p, size_t size, ImageInfo& info) {
  // Cleared first, so a failure leaves zero sizes and the Unknown format.
  info = {};
  const ImageCodec* codec = FindImageCodec(p, size);
  int32_t w = 0, h = 0;
  if (codec == nullptr || !codec->ReadSize(p, size, w, h)) return nullptr;
  info.width = w;
  info.height = h;
  info.format = codec->Format();
  return codec;
}

void ApplyColourKey(const PixelRows& rows, int32_t w, int32_t h, uint32_t key) {
  if (key == 0) return;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = rows.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v;
      // Read as a little-endian number, the bytes B, G, R, A give 0xAARRGGBB: 10 20 30 FF becomes
      // 0xFF302010. Alpha must match too.
      std::memcpy(&v, row + x * 4, 4);
      if (v == key) std::memset(row + x * 4, 0, 4);
    }
  }
}

// The texture's texels as B, G, R, A rows without padding.
bool CopyAsBgra(Texture& texture, std::vector<uint8_t>& out) {
  LockedRect lr;
  if (!texture.Lock(lr, kLockReadOnly)) return false;
  const int32_t w = texture.Width(), h = texture.Height();
  out.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
  // Copied row by row, since the texture's pitch may be larger than the width times 4.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4u,
                static_cast<const uint8_t*>(lr.bits) +
                    static_cast<size_t>(y) * static_cast<size_t>(lr.pitch),
                static_cast<size_t>(w) * 4u);
  texture.Unlock();
  const TextureFormat f = texture.Format();
  // These formats hold red in the first byte, so red and blue change places.
  if (f == TextureFormat::A8B8G8R8 || f == TextureFormat::X8B8G8R8)
    for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  // The X formats carry no alpha in their fourth byte; it is made opaque for codecs that store it.
  if (f == TextureFormat::X8R8G8B8 || f == TextureFormat::X8B8G8R8)
    for (size_t i = 0; i < out.size(); i += 4) out[i + 3] = 255;
  return true;
}

}  // namespace

int64_t ImageFile::PixelLimit() { return g_pixelLimit.load(std::memory_order_relaxed); }

void ImageFile::SetPixelLimit(int64_t pixels) {
  g_pixelLimit.store(std::clamp<int64_t>(pixels, 1, kMaxPixels), std::memory_order_relaxed);
}

// 5 gives 8, 8 stays 8, and anything below 1 gives 1. Stopping at 2^30 keeps the shift within
// int32_t, so a larger n gets 2^30.
int32_t ImageFile::NextPowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// Does not apply the size limits, so a picture reported here may still be refused by
// LoadFromMemory. With no data, info is left untouched.
bool ImageFile::GetInfo(const void* data, size_t size, ImageInfo& info) {
  if (data == nullptr || size == 0) return false;
  return ReadInfo(static_cast<const uint8_t*>(data), size, info) != nullptr;
}

std::unique_ptr<Texture> ImageFile::LoadFromMemory(const void* data, size_t size,
                                                   const ImageLoadOptions& options, ImageInfo* info,
                                                   std::string* error) {
  if (data == nullptr || size == 0) {
    SetError(error, "image: no data");
    return nullptr;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  ImageInfo header;
  const ImageCodec* codec = ReadInfo(p, size, header);
  if (codec == nullptr) {
    SetError(error, "image: not a picture file this loader reads");
    return nullptr;
  }
  const int32_t w = header.width, h = header.height;
  // The header can declare any size, so this comes before the first allocation.
  if (!SizeAcceptable(w, h)) {
    SetError(error,
             "image: picture size " + std::to_string(w) + "x" + std::to_string(h) + " refused");
    return nullptr;
  }
  const bool exact = options.size == ImageSize::Exact;
  const bool stretch = !exact && options.filter != Filter::None;
  const int32_t tw = exact ? w : NextPowerOfTwo(w), th = exact ? h : NextPowerOfTwo(h);
  // Rounding up can exceed the limit even when the picture does not: 9000x9000 is 81 million
  // pixels, but 16384x16384 is 2^28, twice kMaxPixels.
  if (!SizeAcceptable(tw, th)) {
    SetError(error, "image: texture size refused");
    return nullptr;
  }
  // Decode straight into the final texture unless the picture is to be scaled.
  const bool direct = !stretch || (tw == w && th == h);
  std::unique_ptr<Texture> texture = direct ? Texture::Create(tw, th) : nullptr;
  std::unique_ptr<Texture> picture = direct ? nullptr : Texture::Create(w, h);
  Texture* target = direct ? texture.get() : picture.get();
  if (target == nullptr) {
    SetError(error, "image: out of memory");
    return nullptr;
  }
  LockedRect lr;
  target->Lock(lr);
  const PixelRows rows{static_cast<uint8_t*>(lr.bits), lr.pitch};
  // The codec gets the picture's size but the target's pitch, so in a larger texture it fills the
  // top-left corner.
  const bool ok = codec->Decode(p, size, w, h, rows);
  // Keyed before any stretch, because blending neighbours would leave colours that no longer equal
  // the key.
  if (ok) ApplyColourKey(rows, w, h, options.colourKey);
  target->Unlock();
  if (!ok) {
    SetError(error, "image: the picture data are damaged or not supported");
    return nullptr;
  }
  // For example, a 100x60 picture with a filter is decoded at its own size and then stretched to
  // 128x64.
  if (!direct) {
    texture = Texture::Create(tw, th);
    if (!texture ||
        !StretchTexels(picture.get(), nullptr, texture.get(), nullptr, options.filter)) {
      SetError(error, "image: out of memory");
      return nullptr;
    }
  }
  // Written only on success, with the picture's size rather than the texture's.
  if (info != nullptr) *info = header;
  return texture;
}

std::unique_ptr<Texture> ImageFile::LoadFromFile(const std::string& path,
                                                 const ImageLoadOptions& options, ImageInfo* info,
                                                 std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    SetError(error, "image: cannot open " + path);
    return nullptr;
  }
  // The stream was opened at its end, so the position is the length. A failed tellg gives -1,
  // which is refused below together with an empty file.
  const std::streamoff length = in.tellg();
  // A file cannot hold more than the largest picture in a plain layout plus headers.
  if (length <= 0 || length > (kMaxPixels * 16 + (int64_t{1} << 20))) {
    SetError(error, "image: file size refused: " + path);
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(0);
  // A read that comes up short sets the stream's fail state and ends here.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) {
    SetError(error, "image: cannot read " + path);
    return nullptr;
  }
  return LoadFromMemory(bytes.data(), bytes.size(), options, info, error);
}

bool ImageFile::SaveToMemory(Texture& texture, ImageFileFormat format, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bgra;
  if (!CopyAsBgra(texture, bgra)) return false;
  // Reached only after the copy succeeded; if the texture cannot be locked, out keeps its old
  // contents.
  out.clear();
  const ImageCodec* codec = ImageCodecFor(format);
  return codec != nullptr && codec->CanEncode() &&
         codec->Encode(bgra.data(), texture.Width(), texture.Height(), out);
}

bool ImageFile::SaveToFile(Texture& texture, const std::string& path, ImageFileFormat format) {
  std::vector<uint8_t> bytes;
  // Encoding comes before the file is opened, because opening truncates it: a failed encode leaves
  // an existing file as it was.
  if (path.empty() || !SaveToMemory(texture, format, bytes) || bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace kv
