// Reading and writing picture files as textures.
//
// Load recognises the format from the contents: BMP, DIB (a bare
// BITMAPINFOHEADER-style bitmap without file header), JPEG, PNG, TGA, PPM/PGM
// and DDS (uncompressed 32/24-bit), also GIF/PSD/HDR where the decoder knows
// them. Pixels become A8R8G8B8 (bytes B, G, R, A). Files are untrusted: sizes
// are checked before anything is allocated, sides above Texture::kMaxSide or
// more than kMaxPixels texels are refused, a damaged file gives null.
//
//   ImageInfo info;
//   ImageLoadOptions opt;                      // power-of-two texture, no key
//   opt.colourKey = 0xFF000000;                // opaque black becomes transparent
//   auto tex = ImageFile::LoadFromMemory(data, size, opt, &info);
//   // info.width x info.height is the picture; tex may be larger
//   ImageFile::SaveToFile(*tex, "out.png", ImageFileFormat::Png);
//
// Any thread; no graphics context needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/imagefile/ImageFileFormat.h"
#include "platform/imagefile/PixelTypes.h"
#include "platform/imagefile/Texture.h"

namespace kv {

enum class ImageSize {
  PowerOfTwo,  // texture sides rounded up to powers of two (the default)
  Exact,       // texture exactly the picture's size
};

struct ImageLoadOptions {
  ImageSize size = ImageSize::PowerOfTwo;
  // With PowerOfTwo: None puts the picture at the top-left of the larger
  // texture with transparent black (0x00000000) around it; Point/Linear
  // stretch it over the whole texture. Ignored with Exact.
  Filter filter = Filter::None;
  // Pixels of exactly this ARGB value become 0x00000000 before placing;
  // 0 disables keying.
  uint32_t colourKey = 0;
};

struct ImageInfo {
  int32_t width = 0;  // the picture's own size
  int32_t height = 0;
  ImageFileFormat format = ImageFileFormat::Unknown;
};

class ImageFile {
 public:
  static constexpr int64_t kMaxPixels = int64_t{1} << 27;  // 128 Mi texels (512 MiB)
  // The most pixels a picture may declare to be decoded at all, by this
  // loader and by the stored pictures' own decoders: kMaxPixels unless
  // lowered (fuzzing lowers it, so that no run is spent on one huge
  // picture). Any thread.
  static int64_t PixelLimit();
  static void SetPixelLimit(int64_t pixels);  // held within 1 .. kMaxPixels

  // Null (+ *error) when the data are not a picture this loader reads.
  static std::unique_ptr<Texture> LoadFromMemory(const void* data, size_t size,
                                                 const ImageLoadOptions& options = {},
                                                 ImageInfo* info = nullptr,
                                                 std::string* error = nullptr);
  // `path` is UTF-8.
  static std::unique_ptr<Texture> LoadFromFile(const std::string& path,
                                               const ImageLoadOptions& options = {},
                                               ImageInfo* info = nullptr,
                                               std::string* error = nullptr);
  // Reads only the header: format and size. False when not recognised.
  static bool GetInfo(const void* data, size_t size, ImageInfo& info);

  // Encodes the whole texture. JPEG drops alpha (quality 90); BMP, DIB
  // (BMP without the 14-byte file header), DDS, PNG, TGA keep all four
  // bytes; PPM drops alpha; HDR and PFM store RGB floats (PFM bottom row
  // first, as the format wants). False for Unknown or a failed encode.
  static bool SaveToMemory(Texture& texture, ImageFileFormat format, std::vector<uint8_t>& out);
  static bool SaveToFile(Texture& texture, const std::string& path, ImageFileFormat format);

  // Smallest power of two >= n (n >= 1).
  static int32_t NextPowerOfTwo(int32_t n);
};

}  // namespace kv
