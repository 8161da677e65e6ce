// The GIF reader of legacy image data: GIF87a and GIF89a files, global and
// local colour tables, LZW image data with variable code widths, interlaced
// rows and extension blocks. The last image of a file wins.
#include <cstring>
#include <new>
#include <vector>

#include "imaging/LegacyImageDecoder.h"
#include "model/CISFile.h"

namespace kv {

namespace {

// No LZW code is narrower than 3 bits or stands for more than 4096 pixels, so
// a file cannot hold an image of more than this many pixels per byte left.
constexpr int64_t kMaxGifPixelsPerByte = 4096 * 8 / 3 + 1;

// ReadImage sets up pass 0 itself, so WriteRow takes entries 1 to 3 from here. In an 8-row picture
// the passes give rows 0, then 4, then 2 and 6, then 1, 3, 5 and 7.
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

class GifDecoder {
 public:
  // Dereferences context.Gif at once, so the GifState must exist before a decoder is built;
  // ReadGif sees to that.
  GifDecoder(ImageDecodeContext& context, CISFile& file)
      : ctx_(context), gif_(*context.Gif), file_(file) {}

  bool Run();

 private:
  // kRefused makes Run fail. kDone also covers a descriptor or colour table cut short, after which
  // Run simply goes on to its next read.
  enum class ImageResult { kDone, kRefused };

  bool ReadExact(void* out, int32_t n) { return n == 0 || file_.Read(out, 1, n) == n; }
  bool ReadByte(uint8_t& out) { return file_.Read(&out, 1, 1) == 1; }
  bool ReadColourTable(int32_t count);

  bool ReadExtension();
  ImageResult ReadImage();
  bool MakeDib(int32_t width, int32_t height);

  // LZW image data.
  int NextLookAheadByte();
  int NextDataByte();
  int NextCode();
  void DecodeLzw(int32_t lineWidth);
  bool WriteRow(uint8_t* line, int32_t count);

  ImageDecodeContext& ctx_;
  ImageDecodeContext::GifState& gif_;
  CISFile& file_;
  std::vector<uint8_t> line_;
};

// The callers derive count from three bits, so it is at most 256 and the 768 bytes fill colours
// exactly. Count and flag change only after a full read.
bool GifDecoder::ReadColourTable(int32_t count) {
  if (!ReadExact(gif_.colours.data(), 3 * count)) return false;
  gif_.colourCount = count;
  gif_.hasColourTable = true;
  return true;
}

// False means a missing signature or a refused image. A file that just ends early gives true, even
// if no image was decoded.
bool GifDecoder::Run() {
  uint8_t screen[13];
  if (!ReadExact(screen, 13) || std::memcmp(screen, "GIF8", 4) != 0) return false;
  const uint8_t packed = screen[10];
  // The table size bits count even without a table: they choose the depth.
  gif_.colourCount = 1 << ((packed & 7) + 1);
  if ((packed & 0x80) && !ReadColourTable(gif_.colourCount)) return true;

  bool goOn = true;
  // A byte that is none of the three separators is skipped, and the loop tries the next one.
  while (goOn) {
    uint8_t separator = 0;
    if (!ReadByte(separator)) break;
    if (separator == '!') {
      goOn = ReadExtension();
    } else if (separator == ',') {
      if (ReadImage() == ImageResult::kRefused) return false;
    } else if (separator == ';') {
      break;
    }
  }
  return true;
}

// True lets Run look for the next block; false ends the file's decoding there, but Run still
// reports success.
bool GifDecoder::ReadExtension() {
  uint8_t label = 0;
  if (!ReadByte(label)) return false;
  bool ok = true;
  uint8_t size = 0;
  switch (label) {
    case 0xF9: {  // graphic control: read, not used
      uint8_t fields[4];
      ok = ReadByte(size) && ReadExact(fields, 4) && size == 4;
      break;
    }
    case 0xFE:  // comment: kept in the comment buffer, not used
      if (!ReadByte(size)) return false;
      if (size == 0) return true;  // an empty comment has no further blocks
      // One size byte allows at most 255 bytes, which fits the 512-byte buffer; a later comment
      // overwrites an earlier one.
      ok = ReadExact(gif_.comment.data(), size);
      break;
    case 0xFF: {  // application
      uint8_t id[11];
      if (!ReadByte(size) || size != 11) return false;
      if (!ReadExact(id, 11) || !ReadByte(size)) return false;
      if (size == 0) return true;  // no data blocks
      uint8_t discard[255];
      if (!ReadExact(discard, size)) return false;
      break;
    }
    // Nothing of an unknown extension has been read yet, so the loop below skips it from its first
    // sub-block on.
    default:
      break;
  }
  if (!ok) return false;
  // Steps over the remaining sub-blocks by their length bytes until the zero length that closes
  // the extension.
  for (;;) {
    if (!ReadByte(size)) return ok;
    if (size == 0) return true;
    if (!file_.Seek(size, CISFile::kFromCurrent)) return ok;
  }
}

bool GifDecoder::MakeDib(int32_t width, int32_t height) {
  const int32_t tableSize = gif_.colourCount;
  // The table size picks the smallest of the three depths that can index it: 2 entries give 1 bit,
  // 4 to 16 give 4 bits, 32 to 256 give 8 bits.
  const int32_t bits = tableSize <= 2 ? 1 : (tableSize > 16 ? 8 : 4);
  const int32_t paletteCount = 1 << bits;
  const int64_t stride = PackedDib::Stride(bits, width);
  const int64_t pixelBytes = stride * height;
  const int64_t total = PackedDib::kHeaderSize + 4 * paletteCount + pixelBytes;
  // Zeroed: rows and palette entries that the data never reach stay black.
  PackedDib dib = PackedDib::AllocateZeroed(static_cast<size_t>(total));
  if (!dib) return false;
  dib.WriteHeader(width, height, bits, static_cast<int32_t>(pixelBytes), paletteCount);
  if (gif_.hasColourTable) {
    uint8_t* palette = dib.data() + PackedDib::kHeaderSize;
    const int32_t n = tableSize < paletteCount ? tableSize : paletteCount;
    for (int32_t i = 0; i < n; ++i) {
      // The file stores red, green, blue; a DIB palette entry is blue, green, red and a zero byte.
      palette[4 * i] = gif_.colours[3 * i + 2];
      palette[4 * i + 1] = gif_.colours[3 * i + 1];
      palette[4 * i + 2] = gif_.colours[3 * i];
      palette[4 * i + 3] = 0;
    }
  }
  // Adopting replaces the DIB of an earlier image and sets the Height, Stride and BitsPerPixel
  // that WriteRow relies on, so this must come before DecodeLzw.
  return ctx_.AdoptDib(std::move(dib));
}

GifDecoder::ImageResult GifDecoder::ReadImage() {
  uint8_t desc[9];
  if (!ReadExact(desc, 9)) return ImageResult::kDone;
  // Sizes are little-endian: bytes 0x40 0x01 give 320. The image's position in the first four
  // bytes is not used.
  const int32_t width = desc[4] | (desc[5] << 8);
  const int32_t height = desc[6] | (desc[7] << 8);
  const uint8_t packed = desc[8];
  if ((packed & 0x80) && !ReadColourTable(1 << ((packed & 7) + 1))) return ImageResult::kDone;

  // An image must fit what is left of the file before memory is set aside.
  const int64_t left = int64_t{file_.GetSize()} - file_.Tell();
  // The factor works out at 10923, so 10 bytes left allow at most 109230 pixels.
  if (!PackedDib::SizeAllowed(width, height) || left < 1 ||
      int64_t{width} * height > left * kMaxGifPixelsPerByte)
    return ImageResult::kRefused;
  if (!MakeDib(width, height)) return ImageResult::kRefused;

  // The state outlives each image, so the row writer, both buffers and the bit reader are reset
  // before the next one.
  gif_.interlaced = (packed & 0x40) != 0;
  gif_.row = 0;
  gif_.rowStep = 8;
  gif_.pass = 0;
  gif_.imageHeight = height;
  gif_.lookAheadPos = 0;
  gif_.lookAheadFill = 0;
  gif_.blockPos = 0;
  gif_.blockLeft = 0;
  gif_.bitBuffer = 0;
  gif_.bitsHeld = 0;

  DecodeLzw(width);

  // Give back the look-ahead bytes not consumed, and step over the
  // zero-length block that ends the image data.
  file_.Seek(gif_.lookAheadPos - gif_.lookAheadFill + 1, CISFile::kFromCurrent);
  return ImageResult::kDone;
}

// Reads ahead in large chunks, so the file position runs past the bytes in use and ReadImage must
// seek back. With 500 bytes buffered and the closing block at index 300, it moves by 300 - 500 + 1
// = -199, to just after that block.
int GifDecoder::NextLookAheadByte() {
  if (gif_.lookAheadPos >= gif_.lookAheadFill) {
    const int32_t n =
        file_.Read(gif_.lookAhead.data(), 1, ImageDecodeContext::GifState::kLookAheadSize);
    gif_.lookAheadPos = 0;
    gif_.lookAheadFill = n > 0 ? n : 0;
    if (n <= 0) return -1;
  }
  return gif_.lookAhead[static_cast<size_t>(gif_.lookAheadPos++)];
}

// Copies a whole sub-block before handing out its bytes, so the look-ahead then stands on the next
// length byte. Returns -1 both at the closing block and when the file runs out.
int GifDecoder::NextDataByte() {
  if (gif_.blockLeft <= 0) {
    const int length = NextLookAheadByte();
    if (length <= 0) {
      // The block that ends the data: left for the rewind to step over.
      if (length == 0) --gif_.lookAheadPos;
      return -1;
    }
    for (int i = 0; i < length; ++i) {
      const int b = NextLookAheadByte();
      if (b < 0) return -1;
      gif_.block[static_cast<size_t>(i)] = static_cast<uint8_t>(b);
    }
    gif_.blockPos = 0;
    gif_.blockLeft = length;
  }
  --gif_.blockLeft;
  return gif_.block[static_cast<size_t>(gif_.blockPos++)];
}

// Codes are packed from the low bit up and may span bytes. At width 3, byte 0x8C yields 4, then 1,
// and leaves two bits (value 2) for the next code.
int GifDecoder::NextCode() {
  while (gif_.bitsHeld < gif_.codeWidth) {
    const int b = NextDataByte();
    if (b < 0) return -1;
    gif_.bitBuffer |= static_cast<uint32_t>(b) << gif_.bitsHeld;
    gif_.bitsHeld += 8;
  }
  const int code = static_cast<int>(gif_.bitBuffer & ((1u << gif_.codeWidth) - 1));
  gif_.bitBuffer >>= gif_.codeWidth;
  gif_.bitsHeld -= gif_.codeWidth;
  return code;
}

void GifDecoder::DecodeLzw(int32_t lineWidth) {
  const int codeSize = NextLookAheadByte();
  if (codeSize < 2 || codeSize > 9) return;  // read error or bad code size

  line_.assign(static_cast<size_t>(lineWidth), 0);
  uint8_t* line = line_.data();
  int32_t filled = 0;

  // A code size of 8 gives clear code 256, end code 257, first free entry 258, and 9-bit codes up
  // to the limit of 512.
  gif_.clearCode = 1 << codeSize;
  gif_.endCode = gif_.clearCode + 1;
  gif_.firstFree = gif_.clearCode + 2;
  gif_.nextFree = gif_.firstFree;
  gif_.codeWidth = codeSize + 1;
  gif_.widthLimit = 1 << gif_.codeWidth;
  gif_.prefix.fill(0);
  gif_.suffix.fill(0);

  // Collects pixels across codes until a line is full. WriteRow packs the line in place, which is
  // fine as the next pixels overwrite it. Its false stops the decoding.
  const auto put = [&](uint8_t pixel) -> bool {
    line[filled++] = pixel;
    if (filled < lineWidth) return true;
    filled = 0;
    return WriteRow(line, lineWidth);
  };

  int previous = 0;
  int first = 0;
  bool ok = true;
  while (ok) {
    int code = NextCode();
    if (code < 0 || code == gif_.endCode) break;

    if (code == gif_.clearCode) {
      gif_.codeWidth = codeSize + 1;
      gif_.nextFree = gif_.firstFree;
      gif_.widthLimit = 1 << gif_.codeWidth;
      // Clear codes may repeat. The first code after them has no predecessor, so it adds no table
      // entry and must be a single pixel; anything from nextFree up becomes 0.
      do code = NextCode();
      while (code == gif_.clearCode);
      if (code < 0 || code == gif_.endCode) break;
      if (code >= gif_.nextFree) code = 0;
      previous = first = code;
      ok = put(static_cast<uint8_t>(code));
      continue;
    }

    // Unwind the string of `code` onto the stack, last pixel first.
    const int current = code;
    size_t sp = 0;
    // A code not yet in the table stands for the previous string plus that string's own first
    // pixel. At code size 2, codes 4, 1, 6 clear the table, put pixel 1, then put 1 1 while entry
    // 6 is still being made.
    if (code >= gif_.nextFree) {
      gif_.stack[sp++] = static_cast<uint8_t>(first);
      code = previous;
    }
    while (code >= gif_.firstFree && sp < gif_.stack.size()) {
      gif_.stack[sp++] = gif_.suffix[static_cast<size_t>(code)];
      code = gif_.prefix[static_cast<size_t>(code)];
    }
    if (sp >= gif_.stack.size()) break;  // a corrupt table loops; give up the image
    gif_.stack[sp++] = static_cast<uint8_t>(code);
    first = code;

    // The new entry is the previous string extended by the first pixel of this one. At 4096
    // entries the table is full and stays as it is until a clear code.
    if (gif_.nextFree < gif_.widthLimit) {
      gif_.suffix[static_cast<size_t>(gif_.nextFree)] = static_cast<uint8_t>(first);
      gif_.prefix[static_cast<size_t>(gif_.nextFree)] = static_cast<uint16_t>(previous);
      ++gif_.nextFree;
      previous = current;
    }
    // Codes widen as soon as the table fills the current width: at code size 2, adding entry 7
    // makes nextFree 8, so the next code has 4 bits. The width stops at 12.
    if (gif_.nextFree >= gif_.widthLimit && gif_.codeWidth < 12) {
      gif_.widthLimit <<= 1;
      ++gif_.codeWidth;
    }
    while (sp > 0 && ok) ok = put(gif_.stack[--sp]);
  }
  if (ok && filled > 0) WriteRow(line, filled);
}

// Packs one pixel per byte down to the DIB's depth within the same buffer; the write index never
// passes the read index. At 4 bits, pixels 3 and 10 become 0x3A; 8-bit lines need no packing.
bool GifDecoder::WriteRow(uint8_t* line, int32_t count) {
  const int32_t bits = ctx_.BitsPerPixel;
  if (bits == 4) {
    for (int32_t i = 0; i < count; i += 2) {
      const uint8_t hi = line[i] & 0x0F;
      const uint8_t lo = i + 1 < count ? (line[i + 1] & 0x0F) : 0;
      line[i / 2] = static_cast<uint8_t>((hi << 4) | lo);
    }
  } else if (bits == 1) {
    for (int32_t i = 0; i < count; i += 8) {
      uint8_t byte = 0;
      for (int32_t k = 0; k < 8 && i + k < count; ++k)
        if (line[i + k] & 1) byte |= static_cast<uint8_t>(0x80 >> k);
      line[i / 8] = byte;
    }
  }

  const int32_t row = gif_.row;
  // Data beyond the last row ends the decoding here instead of writing outside the picture.
  if (row < 0 || row >= ctx_.Height) return false;
  const int32_t bytes = ctx_.Stride < count ? ctx_.Stride : count;
  std::memcpy(ctx_.Pixels() + int64_t{ctx_.Height - 1 - row} * ctx_.Stride, line,
              static_cast<size_t>(bytes));

  if (!gif_.interlaced) {
    ++gif_.row;
    return true;
  }
  gif_.row += gif_.rowStep;
  // A loop, since low pictures skip whole passes: with height 3, row 0 is followed by row 2 of
  // pass 2, because pass 1 would start at row 4. After pass 3 the row stays past the end and the
  // next call returns false.
  while (gif_.row >= gif_.imageHeight && gif_.pass < 3) {
    ++gif_.pass;
    gif_.row = kPassStart[gif_.pass];
    gif_.rowStep = kPassStep[gif_.pass];
  }
  return true;
}

}  // namespace

// On success the GifState stays in the context; on failure it is freed.
bool ReadGif(ImageDecodeContext& context, CISFile& file) {
  context.Gif.reset(new (std::nothrow) ImageDecodeContext::GifState());
  if (!context.Gif) return false;
  GifDecoder decoder(context, file);
  const bool ok = decoder.Run();
  if (!ok) context.Gif.reset();
  return ok;
}

}  // namespace kv
