// Decoders of legacy image records (legacy type 3). A record carries raw
// pixels in one of four encodings, each turned into one packed DIB:
//
//   encoding 0  a complete packed DIB, copied as stored
//   encoding 1  a JPEG stream (DecodeJpeg)
//   encoding 2  zlib-compressed 32-bit pixels, width and height in the record
//   otherwise   a GIF file (ReadGif)
//
// A failed DIB, JPEG or zlib decode falls through to the GIF reader, which
// then refuses the data unless they really are a GIF file.
//
// All input is untrusted: sizes are checked before anything is read or
// allocated, and no output is larger than the input can justify.
//
//   ImageDecodeContext ctx;
//   if (DecodeLegacyImageRecord(buffer, offset, ctx) && ConvertTo32Bit(ctx))
//     image.WritePixels(ctx.Pixels());   // rows in memory order
#pragma once

#include <cstdint>

#include "imaging/ImageDecodeContext.h"
#include "imaging/PackedDib.h"
#include "model/RecordBuffer.h"

namespace kv {

class CISFile;

enum LegacyImageEncoding : int32_t {
  kEncodingDib = 0,
  kEncodingJpeg = 1,
  kEncodingZlib = 2,
  kEncodingGif = 3,  // and every value above 2
};

// Legacy image record fields, from the record start.
struct LegacyImageRecord {
  static constexpr int32_t kTypeAt = 4;
  static constexpr int32_t kEncodingAt = 20;
  static constexpr int32_t kDataOffsetAt = 24;  // absolute
  static constexpr int32_t kDataSizeAt = 28;
  static constexpr int32_t kWidthAt = 32;   // encoding 2 only
  static constexpr int32_t kHeightAt = 36;  // encoding 2 only
  static constexpr int32_t kLegacyType = 3;
  static constexpr int32_t kFieldsEnd = 40;
};

// Checks the record (offset >= 0, legacy type 3, its data inside the buffer)
// and decodes its data into `context`. False when the record is refused or the
// data do not decode.
bool DecodeLegacyImageRecord(const RecordBuffer& buffer, int32_t offset,
                             ImageDecodeContext& context);

// Decodes `size` bytes of `encoding`. On success `context` holds the DIB and
// its derived fields; GIF data also come out as 32 bits with the rows flipped
// to top-down memory order. On failure the previous DIB stays.
bool DecodeImageData(int32_t encoding, const uint8_t* data, int32_t size, int32_t width,
                     int32_t height, ImageDecodeContext& context);

// Inflates a zlib stream (RFC 1950) of width x height 32-bit pixels into a
// bottom-up-labelled DIB whose rows keep their stored order. When every alpha
// byte is 0 the pixels are made opaque. Empty on any zlib error, on a stream
// that inflates to more than width x height pixels, or on a size the input
// cannot justify. A stream that ends early leaves the missing pixels zero.
PackedDib InflatePixels(const uint8_t* data, int32_t size, int32_t width, int32_t height);

// Replaces the context's DIB by a 32-bit one (B, G, R, 255 per pixel, rows in
// the same order). True without change when it already has 32 bits; false
// without a DIB or when memory runs out (the old DIB then stays).
bool ConvertTo32Bit(ImageDecodeContext& context);

// Reverses the order of `height` rows in place. The rows are
// PackedDib::Stride(bitsPerPixel, width) bytes each.
bool FlipRows(int32_t bitsPerPixel, int32_t height, uint8_t* pixels, int32_t width);

// Reads a GIF file (87a or 89a) from `file`; the last image in the file
// becomes the context's DIB (1, 4 or 8 bits, bottom-up). False when the file
// is not a GIF or an image is larger than the file can hold; true otherwise,
// also when no image was found (the context then has no DIB).
bool ReadGif(ImageDecodeContext& context, CISFile& file);

// Decodes a baseline or progressive JPEG with colour output to a 24-bit
// bottom-up DIB. Empty for greyscale or CMYK streams and for corrupt data;
// a truncated stream decodes, its missing rows filled by the library.
PackedDib DecodeJpeg(const uint8_t* data, int32_t size);

}  // namespace kv
