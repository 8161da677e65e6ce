#include "platform/gfx/ImageFile.h"

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/gfx/TexelStretch.h"

namespace kv {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

bool SizeAcceptable(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= Texture::kMaxSide && h <= Texture::kMaxSide &&
         w * h <= ImageFile::kMaxPixels;
}

// Where a decoder writes the picture: B, G, R, A rows of `pitch` bytes.
struct Destination {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
};

// ---------------------------------------------------------------- JPEG ----

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  longjmp(err->jump, 1);
}
void JpegSilence(j_common_ptr) {}

bool JpegInfo(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.output_message = JpegSilence;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  w = static_cast<int32_t>(cinfo.image_width);
  h = static_cast<int32_t>(cinfo.image_height);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Decodes into `dest`, which must hold the whole picture. Gray and colour
// streams are read; CMYK streams are refused.
bool JpegDecode(const uint8_t* data, size_t size, const Destination& dest, int32_t w, int32_t h) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.output_message = JpegSilence;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      static_cast<int32_t>(cinfo.image_width) != w || static_cast<int32_t>(cinfo.image_height) != h ||
      cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = dest.bits + static_cast<size_t>(cinfo.output_scanline) * static_cast<size_t>(dest.pitch);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool JpegEncode(const uint8_t* bgra, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  jpeg_compress_struct cinfo;
  JpegError err;
  unsigned char* buffer = nullptr;
  unsigned long bufferSize = 0;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.output_message = JpegSilence;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &bufferSize);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(bgra) + static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(w) * 4u;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out.assign(buffer, buffer + bufferSize);
  std::free(buffer);
  return true;
}

// ----------------------------------------------------------------- PNG ----

bool PngDecode(const uint8_t* data, size_t size, const Destination& dest, int32_t w, int32_t h) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  if (static_cast<int32_t>(image.width) != w || static_cast<int32_t>(image.height) != h) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  const bool ok = png_image_finish_read(&image, nullptr, dest.bits, dest.pitch, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// ----------------------------------------------------------------- DDS ----

constexpr uint32_t kDdsPixelRgb = 0x40, kDdsPixelAlpha = 0x1;

struct DdsLayout {
  int32_t w = 0, h = 0;
  uint32_t bits = 0, masks[4] = {};
  bool alpha = false;
};

bool DdsParse(const uint8_t* p, size_t size, DdsLayout& out) {
  if (size < 128 || std::memcmp(p, "DDS ", 4) != 0 || ReadLe32(p + 4) != 124) return false;
  const uint32_t h = ReadLe32(p + 12), w = ReadLe32(p + 16);
  const uint32_t pfFlags = ReadLe32(p + 80), bits = ReadLe32(p + 88);
  if ((pfFlags & kDdsPixelRgb) == 0 || (bits != 32 && bits != 24)) return false;
  if (w > INT32_MAX || h > INT32_MAX) return false;
  out.w = static_cast<int32_t>(w);
  out.h = static_cast<int32_t>(h);
  out.bits = bits;
  for (int i = 0; i < 4; ++i) out.masks[i] = ReadLe32(p + 92 + 4 * i);
  out.alpha = (pfFlags & kDdsPixelAlpha) != 0 && out.masks[3] != 0;
  return true;
}

uint8_t MaskChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const uint32_t max = mask >> shift;
  const uint32_t v = (pixel & mask) >> shift;
  return static_cast<uint8_t>(max == 255 ? v : (v * 255 + max / 2) / max);
}

bool DdsDecode(const uint8_t* p, size_t size, const Destination& dest) {
  DdsLayout l;
  if (!DdsParse(p, size, l)) return false;
  const size_t bpp = l.bits / 8;
  const size_t rowBytes = static_cast<size_t>(l.w) * bpp;
  if ((size - 128) / rowBytes < static_cast<size_t>(l.h)) return false;  // truncated
  for (int32_t y = 0; y < l.h; ++y) {
    const uint8_t* row = p + 128 + static_cast<size_t>(y) * rowBytes;
    uint8_t* out = dest.bits + static_cast<size_t>(y) * static_cast<size_t>(dest.pitch);
    for (int32_t x = 0; x < l.w; ++x) {
      const uint8_t* s = row + static_cast<size_t>(x) * bpp;
      const uint32_t px = bpp == 4 ? ReadLe32(s) : (uint32_t{s[0]} | (uint32_t{s[1]} << 8) | (uint32_t{s[2]} << 16));
      out[x * 4 + 0] = MaskChannel(px, l.masks[2]);
      out[x * 4 + 1] = MaskChannel(px, l.masks[1]);
      out[x * 4 + 2] = MaskChannel(px, l.masks[0]);
      out[x * 4 + 3] = l.alpha ? MaskChannel(px, l.masks[3]) : 255;
    }
  }
  return true;
}

// ----------------------------------------------------------------- PFM ----

struct PfmLayout {
  int32_t w = 0, h = 0;
  int channels = 0;
  bool littleEndian = true;
  size_t dataOffset = 0;
};

bool PfmParse(const uint8_t* p, size_t size, PfmLayout& out) {
  if (size < 3 || p[0] != 'P' || (p[1] != 'F' && p[1] != 'f')) return false;
  out.channels = p[1] == 'F' ? 3 : 1;
  size_t i = 2;
  double values[3] = {};
  for (double& value : values) {
    while (i < size && (p[i] == ' ' || p[i] == '\n' || p[i] == '\r' || p[i] == '\t')) ++i;
    char token[32] = {};
    size_t n = 0;
    while (i < size && n + 1 < sizeof(token) && p[i] != ' ' && p[i] != '\n' && p[i] != '\r' && p[i] != '\t')
      token[n++] = static_cast<char>(p[i++]);
    if (n == 0) return false;
    char* end = nullptr;
    value = std::strtod(token, &end);
    if (end != token + n) return false;
  }
  if (i >= size) return false;
  ++i;  // the one white-space byte before the data
  if (values[0] < 1 || values[1] < 1 || values[0] > INT32_MAX || values[1] > INT32_MAX ||
      values[2] == 0)
    return false;
  out.w = static_cast<int32_t>(values[0]);
  out.h = static_cast<int32_t>(values[1]);
  out.littleEndian = values[2] < 0;
  out.dataOffset = i;
  return true;
}

uint8_t UnitToByte(float f) {
  if (!(f > 0.0f)) return 0;  // also NaN
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(f * 255.0f + 0.5f);
}

bool PfmDecode(const uint8_t* p, size_t size, const Destination& dest) {
  PfmLayout l;
  if (!PfmParse(p, size, l)) return false;
  const size_t rowBytes = static_cast<size_t>(l.w) * static_cast<size_t>(l.channels) * 4u;
  if ((size - l.dataOffset) / rowBytes < static_cast<size_t>(l.h)) return false;
  for (int32_t y = 0; y < l.h; ++y) {
    const uint8_t* row = p + l.dataOffset + static_cast<size_t>(l.h - 1 - y) * rowBytes;  // bottom row first
    uint8_t* out = dest.bits + static_cast<size_t>(y) * static_cast<size_t>(dest.pitch);
    for (int32_t x = 0; x < l.w; ++x) {
      float c[3] = {};
      for (int k = 0; k < l.channels; ++k) {
        const uint8_t* s = row + (static_cast<size_t>(x) * static_cast<size_t>(l.channels) + static_cast<size_t>(k)) * 4u;
        uint32_t bits = l.littleEndian ? ReadLe32(s)
                                       : (uint32_t{s[3]} | (uint32_t{s[2]} << 8) | (uint32_t{s[1]} << 16) | (uint32_t{s[0]} << 24));
        std::memcpy(&c[k], &bits, 4);
      }
      if (l.channels == 1) c[1] = c[2] = c[0];
      out[x * 4 + 0] = UnitToByte(c[2]);
      out[x * 4 + 1] = UnitToByte(c[1]);
      out[x * 4 + 2] = UnitToByte(c[0]);
      out[x * 4 + 3] = 255;
    }
  }
  return true;
}

// ----------------------------------------------------------------- DIB ----

// A bitmap that starts with its info header: rebuilt with a 14-byte file
// header so that the BMP reader takes it.
bool DibAsBmp(const uint8_t* p, size_t size, std::vector<uint8_t>& bmp) {
  if (size < 40) return false;
  const uint32_t headerSize = ReadLe32(p);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    return false;
  if (ReadLe16(p + 12) != 1) return false;
  const uint16_t bits = ReadLe16(p + 14);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const uint32_t compression = ReadLe32(p + 16);
  uint64_t palette = ReadLe32(p + 32);
  if (palette == 0 && bits <= 8) palette = uint64_t{1} << bits;
  if (palette > 256) return false;
  uint64_t offset = 14 + uint64_t{headerSize} + palette * 4;
  if (headerSize == 40 && (compression == 3 || compression == 6)) offset += compression == 3 ? 12 : 16;
  if (offset > 14 + size || size > UINT32_MAX - 14) return false;
  bmp.clear();
  bmp.reserve(size + 14);
  bmp.push_back('B');
  bmp.push_back('M');
  PutLe32(bmp, static_cast<uint32_t>(size + 14));
  PutLe32(bmp, 0);
  PutLe32(bmp, static_cast<uint32_t>(offset));
  bmp.insert(bmp.end(), p, p + size);
  return true;
}

// An uncompressed BMP must hold all its rows (the general reader would
// quietly fill missing ones with zeros).
bool BmpHoldsItsPixels(const uint8_t* p, size_t size) {
  if (size < 30 || p[0] != 'B' || p[1] != 'M') return false;
  const uint32_t offset = ReadLe32(p + 10), headerSize = ReadLe32(p + 14);
  if (headerSize < 40 || size < 14u + 40u) return true;  // old-style headers: left to the reader
  const int64_t w = static_cast<int32_t>(ReadLe32(p + 18));
  int64_t h = static_cast<int32_t>(ReadLe32(p + 22));
  const uint32_t bits = ReadLe16(p + 28), compression = ReadLe32(p + 30);
  if (compression != 0 && compression != 3 && compression != 6) return true;  // run-length coded
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || bits == 0 || bits > 32) return false;
  const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  return uint64_t{offset} + stride * static_cast<uint64_t>(h) <= size;
}

bool LooksLikeDib(const uint8_t* p, size_t size) {
  if (size < 40) return false;
  const uint32_t headerSize = ReadLe32(p);
  return (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) &&
         ReadLe16(p + 12) == 1;
}

// ------------------------------------------------------------ detection ----

ImageFileFormat Detect(const uint8_t* p, size_t size) {
  if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFileFormat::Png;
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ImageFileFormat::Jpg;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return ImageFileFormat::Bmp;
  if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0) return ImageFileFormat::Dds;
  if (size >= 3 && p[0] == 'P' && (p[1] == 'F' || p[1] == 'f') && (p[2] == '\n' || p[2] == ' ' || p[2] == '\r'))
    return ImageFileFormat::Pfm;
  if (size >= 2 && p[0] == 'P' && p[1] >= '1' && p[1] <= '6') return ImageFileFormat::Ppm;
  if (size >= 2 && p[0] == '#' && p[1] == '?') return ImageFileFormat::Hdr;
  if (LooksLikeDib(p, size)) return ImageFileFormat::Dib;
  return ImageFileFormat::Unknown;  // TGA and the rest: the general reader decides
}

bool StbFits(size_t size) { return size <= static_cast<size_t>(INT_MAX); }

// Size of a picture decoded by the general reader.
bool StbInfo(const uint8_t* p, size_t size, int32_t& w, int32_t& h) {
  if (!StbFits(size)) return false;
  int x = 0, y = 0, comp = 0;
  if (!stbi_info_from_memory(p, static_cast<int>(size), &x, &y, &comp)) return false;
  w = x;
  h = y;
  return true;
}

bool StbDecode(const uint8_t* p, size_t size, const Destination& dest, int32_t w, int32_t h, bool hdr) {
  if (!StbFits(size)) return false;
  int x = 0, y = 0, comp = 0;
  if (hdr) {
    float* pixels = stbi_loadf_from_memory(p, static_cast<int>(size), &x, &y, &comp, 4);
    if (pixels == nullptr) return false;
    if (x != w || y != h) {
      stbi_image_free(pixels);
      return false;
    }
    for (int32_t row = 0; row < h; ++row) {
      const float* s = pixels + static_cast<size_t>(row) * static_cast<size_t>(w) * 4u;
      uint8_t* d = dest.bits + static_cast<size_t>(row) * static_cast<size_t>(dest.pitch);
      for (int32_t i = 0; i < w; ++i) {
        d[i * 4 + 0] = UnitToByte(s[i * 4 + 2]);
        d[i * 4 + 1] = UnitToByte(s[i * 4 + 1]);
        d[i * 4 + 2] = UnitToByte(s[i * 4 + 0]);
        d[i * 4 + 3] = UnitToByte(s[i * 4 + 3]);
      }
    }
    stbi_image_free(pixels);
    return true;
  }
  stbi_uc* pixels = stbi_load_from_memory(p, static_cast<int>(size), &x, &y, &comp, 4);
  if (pixels == nullptr) return false;
  if (x != w || y != h) {
    stbi_image_free(pixels);
    return false;
  }
  for (int32_t row = 0; row < h; ++row) {
    const stbi_uc* s = pixels + static_cast<size_t>(row) * static_cast<size_t>(w) * 4u;
    uint8_t* d = dest.bits + static_cast<size_t>(row) * static_cast<size_t>(dest.pitch);
    for (int32_t i = 0; i < w; ++i) {
      d[i * 4 + 0] = s[i * 4 + 2];
      d[i * 4 + 1] = s[i * 4 + 1];
      d[i * 4 + 2] = s[i * 4 + 0];
      d[i * 4 + 3] = s[i * 4 + 3];
    }
  }
  stbi_image_free(pixels);
  return true;
}

// Picture size and format from the header; `bmp` receives a rebuilt BMP
// for a bare DIB.
bool ReadInfo(const uint8_t* p, size_t size, ImageInfo& info, std::vector<uint8_t>* bmp) {
  info = {};
  const ImageFileFormat format = Detect(p, size);
  int32_t w = 0, h = 0;
  bool ok = false;
  switch (format) {
    case ImageFileFormat::Png:
      if (size >= 24 && std::memcmp(p + 12, "IHDR", 4) == 0) {
        const uint32_t pw = (uint32_t{p[16]} << 24) | (uint32_t{p[17]} << 16) | (uint32_t{p[18]} << 8) | p[19];
        const uint32_t ph = (uint32_t{p[20]} << 24) | (uint32_t{p[21]} << 16) | (uint32_t{p[22]} << 8) | p[23];
        if (pw <= INT32_MAX && ph <= INT32_MAX) {
          w = static_cast<int32_t>(pw);
          h = static_cast<int32_t>(ph);
          ok = true;
        }
      }
      break;
    case ImageFileFormat::Jpg:
      ok = JpegInfo(p, size, w, h);
      break;
    case ImageFileFormat::Dds: {
      DdsLayout l;
      ok = DdsParse(p, size, l);
      w = l.w;
      h = l.h;
      break;
    }
    case ImageFileFormat::Pfm: {
      PfmLayout l;
      ok = PfmParse(p, size, l);
      w = l.w;
      h = l.h;
      break;
    }
    case ImageFileFormat::Dib: {
      std::vector<uint8_t> local;
      std::vector<uint8_t>& out = bmp != nullptr ? *bmp : local;
      ok = DibAsBmp(p, size, out) && BmpHoldsItsPixels(out.data(), out.size()) &&
           StbInfo(out.data(), out.size(), w, h);
      break;
    }
    case ImageFileFormat::Bmp:
      ok = BmpHoldsItsPixels(p, size) && StbInfo(p, size, w, h);
      break;
    default:
      ok = StbInfo(p, size, w, h);
      break;
  }
  if (!ok) return false;
  info.width = w;
  info.height = h;
  info.format = format == ImageFileFormat::Unknown ? ImageFileFormat::Tga : format;
  if (format == ImageFileFormat::Unknown) {
    // The general reader recognised it; only TGA has no signature of its own.
    if (size >= 4 && std::memcmp(p, "GIF8", 4) == 0) info.format = ImageFileFormat::Unknown;
    if (size >= 4 && std::memcmp(p, "8BPS", 4) == 0) info.format = ImageFileFormat::Unknown;
  }
  return true;
}

void ApplyColourKey(const Destination& dest, int32_t w, int32_t h, uint32_t key) {
  if (key == 0) return;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = dest.bits + static_cast<size_t>(y) * static_cast<size_t>(dest.pitch);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v;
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
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4u,
                static_cast<const uint8_t*>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch),
                static_cast<size_t>(w) * 4u);
  texture.Unlock();
  const TextureFormat f = texture.Format();
  if (f == TextureFormat::A8B8G8R8 || f == TextureFormat::X8B8G8R8)
    for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  if (f == TextureFormat::X8R8G8B8 || f == TextureFormat::X8B8G8R8)
    for (size_t i = 0; i < out.size(); i += 4) out[i + 3] = 255;
  return true;
}

void StbWrite(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void BmpBody(const std::vector<uint8_t>& bgra, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  const uint32_t pixelBytes = static_cast<uint32_t>(bgra.size());
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(w));
  PutLe32(out, static_cast<uint32_t>(h));  // positive: bottom row first
  PutLe16(out, 1);
  PutLe16(out, 32);
  PutLe32(out, 0);
  PutLe32(out, pixelBytes);
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  const size_t rowBytes = static_cast<size_t>(w) * 4u;
  for (int32_t y = h - 1; y >= 0; --y)
    out.insert(out.end(), bgra.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * rowBytes),
               bgra.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y + 1) * rowBytes));
}

}  // namespace

int32_t ImageFile::NextPowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

bool ImageFile::GetInfo(const void* data, size_t size, ImageInfo& info) {
  if (data == nullptr || size == 0) return false;
  return ReadInfo(static_cast<const uint8_t*>(data), size, info, nullptr);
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
  std::vector<uint8_t> dibAsBmp;
  if (!ReadInfo(p, size, header, &dibAsBmp)) {
    SetError(error, "image: not a picture file this loader reads");
    return nullptr;
  }
  const int32_t w = header.width, h = header.height;
  if (!SizeAcceptable(w, h)) {
    SetError(error, "image: picture size " + std::to_string(w) + "x" + std::to_string(h) + " refused");
    return nullptr;
  }
  const bool exact = options.size == ImageSize::Exact;
  const bool stretch = !exact && options.filter != Filter::None;
  const int32_t tw = exact ? w : NextPowerOfTwo(w), th = exact ? h : NextPowerOfTwo(h);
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
  const Destination dest{static_cast<uint8_t*>(lr.bits), lr.pitch};
  bool ok = false;
  switch (Detect(p, size)) {
    case ImageFileFormat::Png: ok = PngDecode(p, size, dest, w, h); break;
    case ImageFileFormat::Jpg: ok = JpegDecode(p, size, dest, w, h); break;
    case ImageFileFormat::Dds: ok = DdsDecode(p, size, dest); break;
    case ImageFileFormat::Pfm: ok = PfmDecode(p, size, dest); break;
    case ImageFileFormat::Hdr: ok = StbDecode(p, size, dest, w, h, true); break;
    case ImageFileFormat::Dib: ok = StbDecode(dibAsBmp.data(), dibAsBmp.size(), dest, w, h, false); break;
    default: ok = StbDecode(p, size, dest, w, h, false); break;
  }
  if (ok) ApplyColourKey(dest, w, h, options.colourKey);
  target->Unlock();
  if (!ok) {
    SetError(error, "image: the picture data are damaged or not supported");
    return nullptr;
  }
  if (!direct) {
    texture = Texture::Create(tw, th);
    if (!texture || !StretchTexels(picture.get(), nullptr, texture.get(), nullptr, options.filter)) {
      SetError(error, "image: out of memory");
      return nullptr;
    }
  }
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
  const std::streamoff length = in.tellg();
  // A file cannot hold more than the largest picture in a plain layout plus headers.
  if (length <= 0 || length > (kMaxPixels * 16 + (int64_t{1} << 20))) {
    SetError(error, "image: file size refused: " + path);
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) {
    SetError(error, "image: cannot read " + path);
    return nullptr;
  }
  return LoadFromMemory(bytes.data(), bytes.size(), options, info, error);
}

bool ImageFile::SaveToMemory(Texture& texture, ImageFileFormat format, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bgra;
  if (!CopyAsBgra(texture, bgra)) return false;
  const int32_t w = texture.Width(), h = texture.Height();
  out.clear();
  switch (format) {
    case ImageFileFormat::Bmp: {
      const uint32_t total = static_cast<uint32_t>(14 + 40 + bgra.size());
      out.push_back('B');
      out.push_back('M');
      PutLe32(out, total);
      PutLe32(out, 0);
      PutLe32(out, 54);
      BmpBody(bgra, w, h, out);
      return true;
    }
    case ImageFileFormat::Dib:
      BmpBody(bgra, w, h, out);
      return true;
    case ImageFileFormat::Jpg:
      return JpegEncode(bgra.data(), w, h, out);
    case ImageFileFormat::Png: {
      png_image image;
      std::memset(&image, 0, sizeof(image));
      image.version = PNG_IMAGE_VERSION;
      image.width = static_cast<png_uint_32>(w);
      image.height = static_cast<png_uint_32>(h);
      image.format = PNG_FORMAT_BGRA;
      png_alloc_size_t bytes = 0;
      if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, bgra.data(), 0, nullptr)) return false;
      out.resize(bytes);
      if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, bgra.data(), 0, nullptr)) return false;
      out.resize(bytes);
      return true;
    }
    case ImageFileFormat::Tga: {
      std::vector<uint8_t> rgba(bgra);
      for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
      return stbi_write_tga_to_func(StbWrite, &out, w, h, 4, rgba.data()) != 0;
    }
    case ImageFileFormat::Dds: {
      out.insert(out.end(), {'D', 'D', 'S', ' '});
      PutLe32(out, 124);
      PutLe32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
      PutLe32(out, static_cast<uint32_t>(h));
      PutLe32(out, static_cast<uint32_t>(w));
      PutLe32(out, static_cast<uint32_t>(w) * 4u);
      PutLe32(out, 0);  // depth
      PutLe32(out, 0);  // levels
      for (int i = 0; i < 11; ++i) PutLe32(out, 0);
      PutLe32(out, 32);  // pixel format size
      PutLe32(out, kDdsPixelRgb | kDdsPixelAlpha);
      PutLe32(out, 0);  // no four-character code
      PutLe32(out, 32);
      PutLe32(out, 0x00FF0000);
      PutLe32(out, 0x0000FF00);
      PutLe32(out, 0x000000FF);
      PutLe32(out, 0xFF000000);
      PutLe32(out, 0x1000);  // a texture
      for (int i = 0; i < 4; ++i) PutLe32(out, 0);
      out.insert(out.end(), bgra.begin(), bgra.end());
      return true;
    }
    case ImageFileFormat::Ppm: {
      const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
      out.assign(header.begin(), header.end());
      out.reserve(out.size() + static_cast<size_t>(w) * static_cast<size_t>(h) * 3u);
      for (size_t i = 0; i < bgra.size(); i += 4) out.insert(out.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
      return true;
    }
    case ImageFileFormat::Hdr: {
      std::vector<float> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3u);
      for (size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3) {
        rgb[j] = bgra[i + 2] / 255.0f;
        rgb[j + 1] = bgra[i + 1] / 255.0f;
        rgb[j + 2] = bgra[i] / 255.0f;
      }
      return stbi_write_hdr_to_func(StbWrite, &out, w, h, 3, rgb.data()) != 0;
    }
    case ImageFileFormat::Pfm: {
      const std::string header = "PF\n" + std::to_string(w) + " " + std::to_string(h) + "\n-1.0\n";
      out.assign(header.begin(), header.end());
      out.reserve(out.size() + static_cast<size_t>(w) * static_cast<size_t>(h) * 12u);
      for (int32_t y = h - 1; y >= 0; --y) {
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* px = bgra.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u;
          for (int k : {2, 1, 0}) {
            const float f = px[k] / 255.0f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            PutLe32(out, bits);
          }
        }
      }
      return true;
    }
    default:
      return false;
  }
}

bool ImageFile::SaveToFile(Texture& texture, const std::string& path, ImageFileFormat format) {
  std::vector<uint8_t> bytes;
  if (path.empty() || !SaveToMemory(texture, format, bytes) || bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace kv
