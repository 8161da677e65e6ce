// ImageDecodeContext: the working record of one legacy image decode. Created
// empty, filled by one decode (DecodeImageData, ReadGif, ConvertTo32Bit), read
// by the image object, then dropped. It owns the packed DIB it holds and the
// GIF reader's working buffers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/PackedDib.h"

namespace kv {

struct ImageDecodeContext {
  // Working buffers of the GIF reader; allocated by ReadGif.
  struct GifState {
    static constexpr int32_t kLookAheadSize = 16384;
    static constexpr int32_t kMaxCodes = 4096;

    // Input look-ahead: the next bytes of the file, read in one call.
    std::array<uint8_t, kLookAheadSize + 1> lookAhead{};
    int32_t lookAheadPos = 0;
    int32_t lookAheadFill = 0;
    // The current data sub-block.
    std::array<uint8_t, 257> block{};
    int32_t blockPos = 0;
    int32_t blockLeft = 0;
    // LZW code state.
    int32_t codeWidth = 0;
    int32_t clearCode = 0;
    int32_t endCode = 0;
    int32_t firstFree = 0;
    int32_t nextFree = 0;
    int32_t widthLimit = 0;
    uint32_t bitBuffer = 0;  // bits read but not yet consumed, LSB first
    int32_t bitsHeld = 0;
    std::array<uint8_t, kMaxCodes> stack{};
    std::array<uint8_t, kMaxCodes> suffix{};
    std::array<uint16_t, kMaxCodes> prefix{};
    // Row writer.
    bool interlaced = false;
    int32_t row = 0;  // picture row (0 = top) that the next line goes to
    int32_t rowStep = 8;
    int32_t pass = 0;
    int32_t imageHeight = 0;
    // Colour table (global, replaced by a local one) and its entry count.
    std::array<uint8_t, 256 * 3> colours{};
    int32_t colourCount = 0;
    bool hasColourTable = false;
    std::array<char, 512> comment{};
  };

  PackedDib Dib;             // the packed DIB, or empty
  int32_t Width = 0;         // pixels per row
  int32_t Height = 0;        // rows
  int32_t BitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
  int32_t Stride = 0;        // bytes per row
  int32_t PaletteCount = 0;
  int32_t PaletteBytes = 0;
  int32_t PixelOffset = 0;  // first pixel row, from the start of Dib
  int32_t PixelBytes = 0;   // Stride x Height
  int32_t TotalBytes = 0;   // PixelOffset + PixelBytes
  // Which decoder made the DIB (a LegacyImageEncoding; GIF for the GIF
  // reader, also when other data fell through to it); -1 before a decode.
  // DIB and JPEG output is bottom-up, GIF output top-down after the flip.
  int32_t DecodedAs = -1;
  std::unique_ptr<GifState> Gif;

  // Takes `dib` as the context's DIB and computes every derived field from its
  // header. Refused (false, the context unchanged, `dib` dropped) when the
  // header does not describe a bottom-up picture of 1, 4, 8, 16, 24 or 32 bits
  // that lies wholly inside the block, or one larger than the decoders allow.
  bool AdoptDib(PackedDib dib);

  uint8_t* Pixels() const { return Dib ? Dib.data() + PixelOffset : nullptr; }
  uint8_t* Palette() const { return Dib ? Dib.data() + PixelOffset - PaletteBytes : nullptr; }
};

}  // namespace kv
