// Figures for the legacy decoders and the software resampler.
//
//  - decode of a 1024 x 1024 legacy zlib record and JPEG record, next to
//    zlib's uncompress and libjpeg's own decode of the same bytes (the
//    ratio of the two is the decoder's overhead);
//  - the three resampler modes on a 3840 x 1920 -> 1920 x 960 shrink and a
//    512 x 512 -> 2048 x 2048 enlarge, in target megapixels per second.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "imaging/ImageDecodeContext.h"
#include "imaging/ImageResampler.h"
#include "imaging/LegacyImageDecoder.h"
#include "model/RecordBuffer.h"

namespace {

// Generates synthetic pictures in memory, compresses them and times how fast they decode, so no
// input files are needed. The compressed bytes are built once per process and shared: the legacy
// benchmarks wrap them in a record, while the zlib and libjpeg ones read them directly, so each
// pair works on identical data. Pixel counts for all decode cases come from this one side length,
// so the encoders, the output buffers and the throughput figures must change together. The
// resampler cases make their own source pictures. Setup stays outside the timed loops.
constexpr int kSide = 1024;

// A picture with smooth gradients and some texture, like skin artwork.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      // The pattern gives 0 to 63 and the top three bits of the seed add 0 to 7, so the sum peaks
      // at 70 and cannot wrap the byte.
      p[2] = static_cast<uint8_t>(((x ^ y) & 0x3F) + (seed >> 29));
      p[3] = 255;
    }
  return px;
}

// Builds a zero-filled 260-byte header followed by the payload. Each value in fields goes to the
// offset at the same index in at, in the host's byte order; the third value, 260, equals the
// offset where the payload begins.
std::vector<uint8_t> Record(int32_t encoding, const std::vector<uint8_t>& data, int w, int h) {
  std::vector<uint8_t> rec(260, 0);
  const int32_t fields[] = {3, encoding, 260, static_cast<int32_t>(data.size()), w, h};
  const int at[] = {4, 20, 24, 28, 32, 36};
  for (int i = 0; i < 6; ++i) std::memcpy(&rec[static_cast<size_t>(at[i])], &fields[i], 4);
  rec.insert(rec.end(), data.begin(), data.end());
  return rec;
}

const std::vector<uint8_t>& ZlibData() {
  static const std::vector<uint8_t> data = [] {
    const std::vector<uint8_t> raw = Picture(kSide, kSide);
    // Goes in as the buffer's capacity and comes back as the bytes written, hence the resize
    // below. Starting from compressBound means the output always fits.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    z.resize(size);
    return z;
  }();
  return data;
}

const std::vector<uint8_t>& JpegData() {
  static const std::vector<uint8_t> data = [] {
    const std::vector<uint8_t> raw = Picture(kSide, kSide);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    // The colour space has to be set before jpeg_set_defaults, which derives its settings from it;
    // the quality comes after, or the defaults would overwrite it.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kSide * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
      const uint8_t* src = &raw[static_cast<size_t>(cinfo.next_scanline) * kSide * 4];
      // Drops the fourth byte of each pixel, since the encoder was told to expect three
      // components.
      for (int x = 0; x < kSide; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], src + x * 4, 3);
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // libjpeg allocated this buffer with malloc and jpeg_destroy_compress does not release it, so
    // the bytes are copied out first and then freed by hand.
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
  }();
  return data;
}

// Decodes one legacy record per iteration (and converts it to 32 bits when
// asked), counting the picture's pixels.
void DecodeRecordLoop(benchmark::State& state, int32_t encoding, const std::vector<uint8_t>& data,
                      int32_t width, int32_t height, bool to32Bit) {
  const std::vector<uint8_t> rec = Record(encoding, data, width, height);
  const kv::RecordBuffer buf(rec.data(), rec.size());
  for (auto _ : state) {
    // A fresh context per iteration keeps one decode from reusing another's result; its
    // construction and destruction are part of the measured time.
    kv::ImageDecodeContext context;
    if (!kv::DecodeLegacyImageRecord(buf, 0, context) || (to32Bit && !kv::ConvertTo32Bit(context)))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(context.Dib.data());
  }
  // Counts kSide squared rather than width and height, because the JPEG cases pass 0 for both.
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_LegacyZlibRecord(benchmark::State& state) {
  DecodeRecordLoop(state, kv::kEncodingZlib, ZlibData(), kSide, kSide, true);
}
BENCHMARK(BM_LegacyZlibRecord)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressAlone(benchmark::State& state) {
  const std::vector<uint8_t>& z = ZlibData();
  std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    // Reset on every pass because uncompress overwrites it with the size produced.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ZlibUncompressAlone)->Unit(benchmark::kMillisecond);

void BM_LegacyJpegRecord(benchmark::State& state) {
  DecodeRecordLoop(state, kv::kEncodingJpeg, JpegData(), 0, 0, false);
}
BENCHMARK(BM_LegacyJpegRecord)->Unit(benchmark::kMillisecond);

// Same record as the case above, so the difference between the two times is the cost of the 32-bit
// conversion.
void BM_LegacyJpegRecordTo32Bit(benchmark::State& state) {
  DecodeRecordLoop(state, kv::kEncodingJpeg, JpegData(), 0, 0, true);
}
BENCHMARK(BM_LegacyJpegRecordTo32Bit)->Unit(benchmark::kMillisecond);

void BM_LibjpegAlone(benchmark::State& state) {
  const std::vector<uint8_t>& data = JpegData();
  std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // Each read advances output_scanline, which also selects the destination row; all 1024 rows
    // must be read before jpeg_finish_decompress.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW r = &out[static_cast<size_t>(cinfo.output_scanline) * kSide * 3];
      jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);

// Resampler: range(0) = mode, range(1) = 0 shrink, 1 enlarge.
void BM_Resample(benchmark::State& state) {
  const auto mode = static_cast<int32_t>(state.range(0));
  const bool enlarge = state.range(1) != 0;
  const int sw = enlarge ? 512 : 3840, sh = enlarge ? 512 : 1920;
  const int tw = enlarge ? 2048 : 1920, th = enlarge ? 2048 : 960;
  const std::vector<uint8_t> src = Picture(sw, sh);
  std::vector<uint8_t> dst(static_cast<size_t>(tw) * th * 4);
  for (auto _ : state) {
    kv::ResamplePixels(src.data(), sw * 4, kv::Rect{0, 0, sw, sh}, dst.data(), tw * 4, tw, th,
                       mode);
    benchmark::DoNotOptimize(dst.data());
  }
  // Counts target pixels, not source ones: 1920 x 960 gives 1,843,200 per iteration for the
  // shrink, 2048 x 2048 gives 4,194,304 for the enlarge.
  state.SetItemsProcessed(state.iterations() * tw * th);
  state.SetLabel(std::string(mode == 0   ? "nearest"
                             : mode == 1 ? "bilinear"
                                         : "area") +
                 (enlarge ? " 512x512->2048x2048" : " 3840x1920->1920x960"));
}
// Runs all six pairs of mode and direction. The label calls every mode other than 0 and 1 "area",
// so a further mode added here needs its own name there.
BENCHMARK(BM_Resample)->ArgsProduct({{0, 1, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
