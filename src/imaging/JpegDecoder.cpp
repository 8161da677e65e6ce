// JPEG decoding of legacy image data through libjpeg's 6b interface, with a
// memory source of our own and an error manager that returns control to the
// decoder instead of ending the process.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/LegacyImageDecoder.h"

namespace kv {

namespace {

// A JPEG stream can describe far more pixels than it stores (a flat picture
// costs a few bits per 8 x 8 block, less in a progressive stream). Pictures
// beyond this many pixels per input byte are refused before allocating.
constexpr int64_t kMaxJpegPixelsPerByte = 4096;
constexpr int64_t kMinJpegPixelBudget = int64_t{1} << 20;

struct MemorySource {
  jpeg_source_mgr pub;  // first member: libjpeg sees a jpeg_source_mgr*
  const uint8_t* data;
  size_t size;
  bool startOfFile;
  JOCTET endOfImage[2];
};

struct ErrorManager {
  jpeg_error_mgr pub;  // first member
  jmp_buf jump;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<MemorySource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  if (src->startOfFile && src->size > 0) {
    src->pub.next_input_byte = src->data;
    src->pub.bytes_in_buffer = src->size;
    src->startOfFile = false;
    return TRUE;
  }
  if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  // The data are used up: end the stream cleanly with an end-of-image marker.
  WARNMS(cinfo, JWRN_JPEG_EOF);
  src->endOfImage[0] = 0xFF;
  src->endOfImage[1] = JPEG_EOI;
  src->pub.next_input_byte = src->endOfImage;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  if (count <= 0) return;
  const auto n = static_cast<size_t>(count);
  if (n > src->pub.bytes_in_buffer) {
    // Past the end: the next fill request supplies the end-of-image marker.
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    return;
  }
  src->pub.next_input_byte += n;
  src->pub.bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OutputMessage(j_common_ptr) {}  // decoding reports nothing to the user

// Everything that outlives a longjmp lives here, on the heap, so that no local
// of the function that calls setjmp changes between setjmp and longjmp.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  MemorySource source;
  PackedDib dib;
  bool created = false;
};

// No object with a destructor may live in this function or the library
// frames below it: a fatal error leaves them through longjmp.
bool RunDecode(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  if (setjmp(job->error.jump)) return false;

  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  job->created = true;
  cinfo->src = &job->source.pub;

  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (cinfo->out_color_space != JCS_RGB) return false;  // greyscale, CMYK

  // Checked before the library allocates anything of the picture's size.
  const int64_t width = cinfo->image_width;
  const int64_t height = cinfo->image_height;
  if (!PackedDib::SizeAllowed(width, height)) return false;
  const int64_t budget = job->source.size * kMaxJpegPixelsPerByte;
  if (width * height > (budget > kMinJpegPixelBudget ? budget : kMinJpegPixelBudget)) return false;

  if (!jpeg_start_decompress(cinfo)) return false;
  const int64_t outWidth = cinfo->output_width;
  const int64_t outHeight = cinfo->output_height;
  if (cinfo->output_components != 3 || !PackedDib::SizeAllowed(outWidth, outHeight)) return false;

  const int64_t stride = PackedDib::Stride(24, outWidth);
  const int64_t pixelBytes = stride * outHeight;
  job->dib = PackedDib::Allocate(static_cast<size_t>(PackedDib::kHeaderSize + pixelBytes));
  if (!job->dib) return false;
  job->dib.WriteHeader(static_cast<int32_t>(outWidth), static_cast<int32_t>(outHeight), 24,
                       static_cast<int32_t>(pixelBytes), 0);
  uint8_t* pixels = job->dib.data() + PackedDib::kHeaderSize;

  while (cinfo->output_scanline < cinfo->output_height) {
    const int64_t s = cinfo->output_scanline;
    uint8_t* row = pixels + (outHeight - 1 - s) * stride;  // bottom-up
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
    for (int64_t x = 0; x < outWidth; ++x) {
      const uint8_t red = row[3 * x];
      row[3 * x] = row[3 * x + 2];
      row[3 * x + 2] = red;
    }
    std::memset(row + 3 * outWidth, 0, static_cast<size_t>(stride - 3 * outWidth));
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

PackedDib DecodeJpeg(const uint8_t* data, int32_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return {};

  auto job = std::make_unique<JpegJob>();
  job->cinfo.err = jpeg_std_error(&job->error.pub);
  job->error.pub.error_exit = ErrorExit;
  job->error.pub.output_message = OutputMessage;
  job->source.pub.init_source = InitSource;
  job->source.pub.fill_input_buffer = FillInputBuffer;
  job->source.pub.skip_input_data = SkipInputData;
  job->source.pub.resync_to_restart = jpeg_resync_to_restart;
  job->source.pub.term_source = TermSource;
  job->source.pub.next_input_byte = nullptr;
  job->source.pub.bytes_in_buffer = 0;
  job->source.data = data;
  job->source.size = static_cast<size_t>(size);
  job->source.startOfFile = true;

  const bool ok = RunDecode(job.get());
  if (job->created) jpeg_destroy_decompress(&job->cinfo);
  if (!ok) return {};
  return std::move(job->dib);
}

}  // namespace kv
