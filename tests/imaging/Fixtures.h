// Small pictures made in the tests themselves: GIF files (with a real LZW
// encoder), JPEG streams (through libjpeg's compressor), packed DIBs, legacy
// and current-layout image records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutI32(Bytes& b, int32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
inline void SetI32(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline void SetF32(Bytes& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// GIF LZW data (code size byte, sub-blocks, terminator) for `indices`.
// `clearEvery` > 0 starts a fresh table (a clear code) after that many codes;
// `clearWhenFull` does so when the table reaches 4096 entries, as most
// encoders do.
inline Bytes GifLzw(const std::vector<uint8_t>& indices, int codeSize, int clearEvery = 0,
                    bool clearWhenFull = false) {
  const int clear = 1 << codeSize, end = clear + 1, firstFree = clear + 2;
  Bytes packed;
  uint32_t acc = 0;
  int bits = 0;
  int width = codeSize + 1;
  const auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      packed.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  std::map<std::pair<int, int>, int> table;
  int nextCode = firstFree;  // the encoder's next entry
  int emitted = 0;           // codes since the clear code
  // Mirrors the decoder: after reading its j-th code it has firstFree + j - 1
  // entries and widens when that reaches 1 << width.
  const auto emit = [&](int code) {
    put(code);
    ++emitted;
    const int decoderNext = firstFree + emitted - 1;
    if (decoderNext >= (1 << width) && width < 12) ++width;
  };
  put(clear);
  int prefix = indices.empty() ? 0 : indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const int k = indices[i];
    auto it = table.find({prefix, k});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    emit(prefix);
    if ((clearEvery > 0 && emitted >= clearEvery) || (clearWhenFull && nextCode >= 4096)) {
      put(clear);  // at the width the decoder reads it with
      table.clear();
      nextCode = firstFree;
      emitted = 0;
      width = codeSize + 1;
    } else if (nextCode < 4096) {
      table[{prefix, k}] = nextCode++;
    }
    prefix = k;
  }
  if (!indices.empty()) emit(prefix);
  put(end);
  if (bits > 0) packed.push_back(static_cast<uint8_t>(acc));

  Bytes out{static_cast<uint8_t>(codeSize)};
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<ptrdiff_t>(at),
               packed.begin() + static_cast<ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

struct GifFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;      // stored order (interlaced files: pass order)
  std::vector<uint32_t> localTable;  // 0xRRGGBB entries; empty: none
  int localSizeBits = 0;             // table size = 1 << (bits + 1)
  bool interlaced = false;
  int codeSize = 2;
  int clearEvery = 0;  // see GifLzw
  bool clearWhenFull = false;
};

inline void PutTable(Bytes& b, const std::vector<uint32_t>& table, int sizeBits) {
  const size_t n = size_t{1} << (sizeBits + 1);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = i < table.size() ? table[i] : 0;
    b.push_back(static_cast<uint8_t>(c >> 16));
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c));
  }
}

inline Bytes GifHeader(int width, int height, const std::vector<uint32_t>& globalTable,
                       int globalSizeBits, bool hasGlobal) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  PutU16(b, static_cast<uint32_t>(width));
  PutU16(b, static_cast<uint32_t>(height));
  b.push_back(static_cast<uint8_t>((hasGlobal ? 0x80 : 0) | (globalSizeBits & 7)));
  b.push_back(0);  // background
  b.push_back(0);  // aspect
  if (hasGlobal) PutTable(b, globalTable, globalSizeBits);
  return b;
}

inline void PutGifFrame(Bytes& b, const GifFrame& f) {
  b.push_back(',');
  PutU16(b, 7);  // left and top are ignored by the reader
  PutU16(b, 9);
  PutU16(b, static_cast<uint32_t>(f.width));
  PutU16(b, static_cast<uint32_t>(f.height));
  uint8_t packed = f.interlaced ? 0x40 : 0;
  if (!f.localTable.empty()) packed |= static_cast<uint8_t>(0x80 | (f.localSizeBits & 7));
  b.push_back(packed);
  if (!f.localTable.empty()) PutTable(b, f.localTable, f.localSizeBits);
  const Bytes data = GifLzw(f.indices, f.codeSize, f.clearEvery, f.clearWhenFull);
  b.insert(b.end(), data.begin(), data.end());
}

// A legacy image record (legacy type 3, 260-byte header) followed by its data.
inline Bytes LegacyImageRecord(int32_t encoding, const Bytes& data, int32_t width = 0,
                               int32_t height = 0) {
  Bytes b(260 + data.size(), 0);
  SetI32(b, 4, 3);
  SetI32(b, 20, encoding);
  SetI32(b, 24, 260);
  SetI32(b, 28, static_cast<int32_t>(data.size()));
  SetI32(b, 32, width);
  SetI32(b, 36, height);
  SetI32(b, 40, 32);
  std::copy(data.begin(), data.end(), b.begin() + 260);
  return b;
}

// A packed DIB: 40-byte header, palette (B, G, R, 0 entries), rows as given.
inline Bytes PackedDib(int32_t width, int32_t height, int bits,
                       const std::vector<uint32_t>& palette, const Bytes& rows,
                       int32_t colourUsed = 0) {
  Bytes b;
  PutI32(b, 40);
  PutI32(b, width);
  PutI32(b, height);
  PutU16(b, 1);
  PutU16(b, static_cast<uint32_t>(bits));
  PutI32(b, 0);
  PutI32(b, static_cast<int32_t>(rows.size()));
  PutI32(b, 0);
  PutI32(b, 0);
  PutI32(b, colourUsed);
  PutI32(b, 0);
  for (uint32_t c : palette) PutI32(b, static_cast<int32_t>(c & 0xFFFFFF));
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

struct JpegOptions {
  int width = 16;
  int height = 8;
  bool grey = false;
  bool progressive = false;
  bool noise = false;  // the top half gets noise, so the scan data are long
};

// Top half red, bottom half blue.
inline Bytes MakeJpeg(const JpegOptions& o) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(o.width);
  cinfo.image_height = static_cast<JDIMENSION>(o.height);
  cinfo.input_components = o.grey ? 1 : 3;
  cinfo.in_color_space = o.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (o.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(o.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const bool top = static_cast<int>(cinfo.next_scanline) < o.height / 2;
    for (int x = 0; x < o.width; ++x) {
      if (o.grey) {
        row[static_cast<size_t>(x)] = top ? 200 : 30;
      } else {
        row[3 * static_cast<size_t>(x)] =
            top ? static_cast<uint8_t>(
                      o.noise
                          ? 200 + (x * 7919 + static_cast<int>(cinfo.next_scanline) * 104729) % 56
                          : 255)
                : 0;
        row[3 * static_cast<size_t>(x) + 1] = 0;
        row[3 * static_cast<size_t>(x) + 2] = top ? 0 : 255;
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

}  // namespace kv::test
