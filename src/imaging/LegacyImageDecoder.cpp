/*
 * Turns the picture data of a legacy record into one packed DIB held by an ImageDecodeContext.
 * DecodeLegacyImageRecord checks the record and passes its data bytes to DecodeImageData, which
 * picks a decoder by encoding and tries the GIF reader when that yields nothing. The caller's
 * context is the shared state and keeps its previous DIB until a decode has succeeded.
 * ConvertTo32Bit and FlipRows work on an already decoded picture; the GIF path runs both itself,
 * while for the other encodings the conversion is left to the caller.
 */
#include "imaging/LegacyImageDecoder.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "model/CISMemoryFile.h"

namespace kv {

namespace {

// Deflate cannot expand data by more than about 1032:1; anything claiming
// more pixels than this ratio allows is refused before allocating.
constexpr int64_t kMaxInflateRatio = 1040;

PackedDib CopyDib(const uint8_t* data, int32_t size) {
  PackedDib dib = PackedDib::Allocate(static_cast<size_t>(size));
  if (dib) std::memcpy(dib.data(), data, static_cast<size_t>(size));
  return dib;
}

}  // namespace

bool DecodeLegacyImageRecord(const RecordBuffer& buffer, int32_t offset,
                             ImageDecodeContext& context) {
  if (!buffer.valid() || offset < 0) return false;
  // Field positions are added in 64 bits, so an offset close to INT32_MAX cannot overflow before
  // Has compares it with the buffer.
  const int64_t base = offset;
  if (!buffer.Has(base, LegacyImageRecord::kFieldsEnd)) return false;
  if (buffer.I32(base + LegacyImageRecord::kTypeAt) != LegacyImageRecord::kLegacyType) return false;
  const int32_t encoding = buffer.I32(base + LegacyImageRecord::kEncodingAt);
  const int32_t dataOffset = buffer.I32(base + LegacyImageRecord::kDataOffsetAt);
  const int32_t dataSize = buffer.I32(base + LegacyImageRecord::kDataSizeAt);
  const int32_t width = buffer.I32(base + LegacyImageRecord::kWidthAt);
  const int32_t height = buffer.I32(base + LegacyImageRecord::kHeightAt);
  if (dataSize < 1) return false;
  // The data offset counts from the start of the buffer, so base is not added.
  const uint8_t* data = buffer.At(dataOffset, dataSize);
  if (!data) return false;
  return DecodeImageData(encoding, data, dataSize, width, height, context);
}

bool DecodeImageData(int32_t encoding, const uint8_t* data, int32_t size, int32_t width,
                     int32_t height, ImageDecodeContext& context) {
  if (!data || size < 1) return false;

  PackedDib block;
  switch (encoding) {
    case kEncodingDib:
      block = CopyDib(data, size);
      break;
    case kEncodingJpeg:
      block = DecodeJpeg(data, size);
      break;
    case kEncodingZlib:
      block = InflatePixels(data, size, width, height);
      break;
    default:
      break;
  }
  // An empty block and one that AdoptDib refuses end the same way, by going on to the GIF reader.
  // Encodings without a case of their own arrive here with block still empty.
  if (block && context.AdoptDib(std::move(block))) {
    context.DecodedAs = encoding;
    return true;
  }

  // Everything else is read as a GIF file, into a fresh context so that a
  // failure leaves the caller's DIB in place.
  // (Borrowed as it is: a file of its own would first allocate 1 MiB.)
  CISMemoryFile file(const_cast<uint8_t*>(data), size);  // read only
  ImageDecodeContext gif;
  if (!ReadGif(gif, file)) return false;
  if (!ConvertTo32Bit(gif)) return false;  // no image in the file
  // FlipRows derives a row length of 4 x Width from the bit count, which is the row length
  // ConvertTo32Bit has just written.
  if (!FlipRows(gif.BitsPerPixel, gif.Height, gif.Pixels(), gif.Width)) return false;
  gif.Gif.reset();
  // Set even when the record named encoding 0, 1 or 2, so DecodedAs tells what the data were and
  // not what the record claimed.
  gif.DecodedAs = kEncodingGif;
  context = std::move(gif);
  return true;
}

PackedDib InflatePixels(const uint8_t* data, int32_t size, int32_t width, int32_t height) {
  if (!data || size < 1 || !PackedDib::SizeAllowed(width, height)) return {};
  const int64_t pixelBytes = int64_t{4} * width * height;
  // For 100 bytes of input the limit is 100 x 1040 + 1024 = 105024 bytes: 162 x 162 pixels (104976
  // bytes) pass, 163 x 163 (106276 bytes) are refused.
  if (pixelBytes > int64_t{size} * kMaxInflateRatio + 1024) return {};

  PackedDib dib = PackedDib::Allocate(static_cast<size_t>(PackedDib::kHeaderSize + pixelBytes));
  if (!dib) return {};
  // SizeAllowed caps the picture at 2^26 pixels, so pixelBytes is at most 2^28 and fits the 32-bit
  // size field.
  dib.WriteHeader(width, height, 32, static_cast<int32_t>(pixelBytes), 0);
  uint8_t* pixels = dib.data() + PackedDib::kHeaderSize;

  // produced goes in as the room available and comes back as the bytes written. Allocate leaves
  // its memory undefined, so whatever a shorter stream did not fill is cleared before the alpha
  // scan reads it.
  uLongf produced = static_cast<uLongf>(pixelBytes);
  if (uncompress(pixels, &produced, data, static_cast<uLong>(size)) != Z_OK) return {};
  if (produced < static_cast<uLongf>(pixelBytes))
    std::memset(pixels + produced, 0, static_cast<size_t>(pixelBytes) - produced);

  // Pictures stored without any alpha come out opaque.
  uint8_t anyAlpha = 0;
  // A single nonzero alpha byte keeps all the stored alpha values, zeros included.
  for (int64_t i = 3; i < pixelBytes; i += 4) anyAlpha |= pixels[i];
  if (anyAlpha == 0)
    for (int64_t i = 3; i < pixelBytes; i += 4) pixels[i] = 255;
  return dib;
}

bool ConvertTo32Bit(ImageDecodeContext& context) {
  if (!context.Dib) return false;
  if (context.BitsPerPixel == 32) return true;

  const int32_t width = context.Width;
  const int32_t height = context.Height;
  const int64_t outStride = int64_t{4} * width;
  const int64_t pixelBytes = outStride * height;
  PackedDib out = PackedDib::Allocate(static_cast<size_t>(PackedDib::kHeaderSize + pixelBytes));
  if (!out) return false;
  std::memcpy(out.data(), context.Dib.data(), PackedDib::kHeaderSize);
  // The old header supplies width, height, planes and resolution. The fields set here describe the
  // new layout: uncompressed pixels right behind a 40-byte header, without a palette.
  out.PutI32(PackedDib::kSizeAt, PackedDib::kHeaderSize);
  out.PutU16(PackedDib::kBitCountAt, 32);
  out.PutI32(PackedDib::kCompressionAt, 0);
  out.PutI32(PackedDib::kSizeImageAt, static_cast<int32_t>(pixelBytes));
  out.PutI32(PackedDib::kClrUsedAt, 0);
  out.PutI32(PackedDib::kClrImportantAt, 0);

  const uint8_t* palette = context.Palette();
  const int32_t paletteCount = context.PaletteCount;
  const int32_t bits = context.BitsPerPixel;
  // Kept outside both loops, because a palette index without an entry writes the last colour
  // again, even across a row end. With 16 entries, index 20 repeats the pixel before it; as the
  // very first pixel it comes out white.
  uint8_t b = 255, g = 255, r = 255;  // colour of the previous pixel
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = context.Pixels() + int64_t{y} * context.Stride;
    uint8_t* dst = out.data() + PackedDib::kHeaderSize + int64_t{y} * outStride;
    for (int32_t x = 0; x < width; ++x, dst += 4) {
      switch (bits) {
        case 1: {
          // The leftmost pixel is the highest bit. A set bit gives white and a clear one black,
          // whatever the palette holds.
          const uint8_t v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          b = g = r = v;
          break;
        }
        case 4:
        case 8: {
          // Two 4-bit pixels share a byte, high half first: 0x3A gives index 3 for an even x and
          // 10 for the odd x after it.
          const int32_t index =
              bits == 8 ? src[x] : ((x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4));
          if (index < paletteCount) {
            b = palette[index * 4];
            g = palette[index * 4 + 1];
            r = palette[index * 4 + 2];
          }
          break;
        }
        case 16: {
          const uint32_t w = src[2 * x] | (uint32_t{src[2 * x + 1]} << 8);
          // Five bits per channel with blue lowest; bit 15 is ignored. The shift makes the full
          // value 31 come out as 248, not 255.
          b = static_cast<uint8_t>((w & 31) << 3);
          g = static_cast<uint8_t>(((w >> 5) & 31) << 3);
          r = static_cast<uint8_t>(((w >> 10) & 31) << 3);
          break;
        }
        case 24:
          b = src[3 * x];
          g = src[3 * x + 1];
          r = src[3 * x + 2];
          break;
        default:
          break;
      }
      dst[0] = b;
      dst[1] = g;
      dst[2] = r;
      dst[3] = 255;
    }
  }
  // Adopted last, since the palette and the source rows read in the loop belong to the old DIB.
  return context.AdoptDib(std::move(out));
}

bool FlipRows(int32_t bitsPerPixel, int32_t height, uint8_t* pixels, int32_t width) {
  if (!pixels || width <= 0 || height <= 0) return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 &&
      bitsPerPixel != 24 && bitsPerPixel != 32)
    return false;
  const auto stride = static_cast<size_t>(PackedDib::Stride(bitsPerPixel, width));
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[stride]);
  if (!scratch) return false;
  // With an odd height the middle row stays: of 5 rows, 0 swaps with 4 and 1 with 3.
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* top = pixels + static_cast<size_t>(i) * stride;
    uint8_t* bottom = pixels + static_cast<size_t>(height - 1 - i) * stride;
    std::memcpy(scratch.get(), top, stride);
    std::memcpy(top, bottom, stride);
    std::memcpy(bottom, scratch.get(), stride);
  }
  return true;
}

}  // namespace kv
