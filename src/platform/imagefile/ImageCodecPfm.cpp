// PFM: little- and big-endian float pictures, colour (PF) or grey (Pf),
// stored bottom row first; channels clamped to 0..1. Written as
// little-endian colour.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/imagefile/ImageCodecSupport.h"

namespace kv {
namespace {

// Converts between PFM bytes and rows of B, G, R, A bytes. Parse turns the text header into a
// Layout; ReadSize and Decode each run it on the bytes they are given, so the codec keeps nothing
// between calls. Decode refuses a picture whose header size differs from the one its caller
// passes, then reads the floats behind the header. Encode goes the other way and drops alpha.
struct Layout {
  int32_t w = 0, h = 0;
  int channels = 0;
  bool littleEndian = true;
  size_t dataOffset = 0;
};

bool IsSpace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The header: "PF" or "Pf", width, height and scale (negative: little-endian),
// then one white-space byte before the data.
bool Parse(const uint8_t* p, size_t size, Layout& out) {
  if (size < 3 || p[0] != 'P' || (p[1] != 'F' && p[1] != 'f')) return false;
  out.channels = p[1] == 'F' ? 3 : 1;
  size_t i = 2;
  double values[3] = {};
  for (double& value : values) {
    while (i < size && IsSpace(p[i])) ++i;
    // At most 31 characters are stored, so the zero-filled buffer stays terminated for strtod.
    char token[32] = {};
    size_t n = 0;
    while (i < size && n + 1 < sizeof(token) && !IsSpace(p[i]))
      token[n++] = static_cast<char>(p[i++]);
    if (n == 0) return false;
    char* end = nullptr;
    value = std::strtod(token, &end);
    // The number must use up the whole token, so "12x" is refused.
    if (end != token + n) return false;
  }
  if (i >= size) return false;
  // Exactly one byte is skipped, because the samples may themselves begin with a byte such as
  // 0x0A. With "PF\n2 1\n-1.0\n" the data start at offset 12.
  ++i;  // the one white-space byte before the data
  if (values[0] < 1 || values[1] < 1 || values[0] > INT32_MAX || values[1] > INT32_MAX ||
      values[2] == 0)
    return false;
  out.w = static_cast<int32_t>(values[0]);
  out.h = static_cast<int32_t>(values[1]);
  // Only the sign of the scale is used: -1.0 and -2.5 decode alike.
  out.littleEndian = values[2] < 0;
  out.dataOffset = i;
  return true;
}

class PfmCodec final : public ImageCodec {
 public:
  ImageFileFormat Format() const override { return ImageFileFormat::Pfm; }
  const char* Name() const override { return "PFM"; }

  bool Probe(const uint8_t* data, size_t size) const override {
    return size >= 3 && data[0] == 'P' && (data[1] == 'F' || data[1] == 'f') &&
           (data[2] == '\n' || data[2] == ' ' || data[2] == '\r');
  }
  bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) const override {
    Layout l;
    if (!Parse(data, size, l)) return false;
    width = l.w;
    height = l.h;
    return true;
  }
  bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height,
              const PixelRows& rows) const override {
    Layout l;
    if (!Parse(data, size, l) || l.w != width || l.h != height) return false;
    const size_t rowBytes = static_cast<size_t>(l.w) * static_cast<size_t>(l.channels) * 4u;
    // Dividing keeps rowBytes times height from overflowing, and Parse leaves dataOffset no larger
    // than size. A colour picture of 2x3 has rows of 24 bytes, so 71 bytes hold only 2 rows and
    // are refused. Bytes after the last row are ignored.
    if ((size - l.dataOffset) / rowBytes < static_cast<size_t>(l.h)) return false;  // truncated
    for (int32_t y = 0; y < l.h; ++y) {
      const uint8_t* row =
          data + l.dataOffset + static_cast<size_t>(l.h - 1 - y) * rowBytes;  // bottom row first
      uint8_t* out = rows.Row(y);
      for (int32_t x = 0; x < l.w; ++x) {
        float c[3] = {};
        for (int k = 0; k < l.channels; ++k) {
          const uint8_t* s = row + (static_cast<size_t>(x) * static_cast<size_t>(l.channels) +
                                    static_cast<size_t>(k)) *
                                       4u;
          const uint32_t bits = l.littleEndian ? ReadLe32(s)
                                               : (uint32_t{s[3]} | (uint32_t{s[2]} << 8) |
                                                  (uint32_t{s[1]} << 16) | (uint32_t{s[0]} << 24));
          std::memcpy(&c[k], &bits, 4);
        }
        // A grey sample sits in c[0] alone; the other two channels repeat it.
        if (l.channels == 1) c[1] = c[2] = c[0];
        out[x * 4 + 0] = UnitToByte(c[2]);
        out[x * 4 + 1] = UnitToByte(c[1]);
        out[x * 4 + 2] = UnitToByte(c[0]);
        out[x * 4 + 3] = 255;
      }
    }
    return true;
  }

  bool CanEncode() const override { return true; }
  bool Encode(const uint8_t* bgra, int32_t width, int32_t height,
              std::vector<uint8_t>& out) const override {
    // The negative scale marks the little-endian floats that PutLe32 writes below.
    const std::string header =
        "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    out.assign(header.begin(), header.end());
    out.reserve(out.size() + static_cast<size_t>(width) * static_cast<size_t>(height) * 12u);
    for (int32_t y = height - 1; y >= 0; --y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* px =
            bgra +
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u;
        // Picks R, G, B out of the B, G, R, A pixel, the order the file stores.
        for (int k : {2, 1, 0}) {
          // Decode gets the same byte back: 51 becomes 0.2, and UnitToByte turns that into 51
          // again.
          const float f = px[k] / 255.0f;
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          PutLe32(out, bits);
        }
      }
    }
    return true;
  }
};

}  // namespace

const ImageCodec& PfmImageCodec() {
  static const PfmCodec codec;
  return codec;
}

}  // namespace kv
