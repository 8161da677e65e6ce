/*
 * Runs libjpeg over memory buffers to read a picture's size, decode it or encode it. Each public
 * call builds a job on the heap that ties the library's error, source or destination callbacks to
 * its own state, then hands plain pointers to a Run function. That function calls setjmp first, so
 * a fatal library error comes back as false, and the job's destructor releases the library state
 * either way. Decoded rows go straight into the caller's sink, while encoded bytes gather in a
 * growing block and are copied out on success.
 */
#include "platform/imagefile/JpegCodec.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace kv {
namespace {

// The jump buffer sits beside the library's error struct, so ErrorExit can reach it from
// cinfo->err alone. It must be filled by setjmp before the first library call that can fail.
struct ErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg sees a jpeg_error_mgr*
  jmp_buf jump;
};

// libjpeg does not expect error_exit to return. The jump lands in the Run function's setjmp, which
// then yields 1 and makes that function return false.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OutputMessage(j_common_ptr) {}  // the library reports nothing to the user

void InstallErrorManager(ErrorManager& error, jpeg_error_mgr*& slot) {
  // jpeg_std_error fills in the default handlers, so the two replacements have to come after it.
  slot = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = OutputMessage;
}

// ------------------------------------------------------------ source ----

struct MemorySource {
  jpeg_source_mgr pub;  // first member
  const uint8_t* data;
  size_t size;
  bool startOfFile;
  JOCTET endOfImage[2];
};

// Called by jpeg_read_header before any data is read. With bytes_in_buffer still 0, the first read
// goes to FillInputBuffer.
void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<MemorySource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  // The first call hands over the whole input at once, so a second call can only mean that the
  // data ran out.
  if (src->startOfFile && src->size > 0) {
    src->pub.next_input_byte = src->data;
    src->pub.bytes_in_buffer = src->size;
    src->startOfFile = false;
    return TRUE;
  }
  if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  // The data are used up: end the stream cleanly with an end-of-image marker.
  WARNMS(cinfo, JWRN_JPEG_EOF);
  // The marker bytes live in the source struct because the library reads them after this function
  // has returned.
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
  // With 10 bytes left, a skip of 4 leaves 6, while a skip of 25 empties the buffer instead of
  // moving the pointer beyond the data.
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

// ------------------------------------------------------- destination ----

// Grows a block of its own with realloc, so that the block stays owned and
// valid whatever the library does before a fatal error.
struct MemoryDestination {
  jpeg_destination_mgr pub;  // first member
  JOCTET* buffer;
  size_t capacity;
  size_t used;
};

constexpr size_t kFirstOutputBlock = 64 * 1024;

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  dest->buffer = static_cast<JOCTET*>(std::malloc(kFirstOutputBlock));
  // ERREXIT1 leaves through longjmp, so nothing below runs with a null block.
  if (dest->buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->capacity = kFirstOutputBlock;
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->capacity;
}

// Called when the whole block is full.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // A full 65536-byte block grows to 131072, and writing goes on at offset 65536 with 65536 bytes
  // free. The write pointer is set anew because realloc may move the block.
  const size_t grown = dest->capacity * 2;
  auto* bigger = static_cast<JOCTET*>(std::realloc(dest->buffer, grown));
  // A failed realloc leaves the old block allocated and still in dest->buffer, where ~EncodeJob
  // frees it.
  if (bigger == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  dest->buffer = bigger;
  dest->pub.next_output_byte = bigger + dest->capacity;
  dest->pub.free_in_buffer = grown - dest->capacity;
  dest->capacity = grown;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // A capacity of 131072 with 31072 bytes free gives 100000 used.
  dest->used = dest->capacity - dest->pub.free_in_buffer;
}

// -------------------------------------------------------------- jobs ----

// Everything that outlives a longjmp lives in a job, on the heap, so that no
// local of the function that calls setjmp changes between setjmp and longjmp.
struct DecodeJob {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  MemorySource source;
  // cinfo starts uninitialised, so the destructor may destroy it only after jpeg_CreateDecompress
  // has returned.
  bool created = false;

  DecodeJob(const uint8_t* data, size_t size) {
    // jpeg_CreateDecompress clears the struct but keeps err. The error manager can therefore be
    // set here, and has to be, since creation itself may fail; cinfo.src must wait until
    // afterwards.
    InstallErrorManager(error, cinfo.err);
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.data = data;
    source.size = size;
    source.startOfFile = true;
  }
  ~DecodeJob() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  DecodeJob(const DecodeJob&) = delete;
  DecodeJob& operator=(const DecodeJob&) = delete;
};

struct EncodeJob {
  jpeg_compress_struct cinfo;
  ErrorManager error;
  // Zeroed so that the free in the destructor gets a null pointer when InitDestination never ran.
  MemoryDestination destination{};
  bool created = false;

  EncodeJob() {
    InstallErrorManager(error, cinfo.err);
    destination.pub.init_destination = InitDestination;
    destination.pub.empty_output_buffer = EmptyOutputBuffer;
    destination.pub.term_destination = TermDestination;
  }
  ~EncodeJob() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(destination.buffer);
  }
  EncodeJob(const EncodeJob&) = delete;
  EncodeJob& operator=(const EncodeJob&) = delete;
};

// The functions below call setjmp. No object with a destructor may live in
// them or in the library frames below them: a fatal error leaves those
// frames through longjmp.

bool RunReadSize(DecodeJob* job, int32_t* width, int32_t* height) {
  // setjmp gives 0 on the direct call and 1 when ErrorExit jumps back, so this line is also the
  // exit for every fatal error below.
  if (setjmp(job->error.jump)) return false;
  jpeg_CreateDecompress(&job->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  job->created = true;
  job->cinfo.src = &job->source.pub;
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // The library's dimensions are unsigned; the bound keeps the casts below from turning negative.
  if (job->cinfo.image_width > INT32_MAX || job->cinfo.image_height > INT32_MAX) return false;
  *width = static_cast<int32_t>(job->cinfo.image_width);
  *height = static_cast<int32_t>(job->cinfo.image_height);
  return true;
}

bool RunDecode(DecodeJob* job, const JpegCodec::Request* request, JpegSink* sink) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  if (setjmp(job->error.jump)) return false;
  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  job->created = true;
  cinfo->src = &job->source.pub;

  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // The library's own choice of output tells the stream's colours: RGB for
  // colour streams, greyscale, or CMYK and unknown ones (refused).
  const bool colour = cinfo->out_color_space == JCS_RGB;
  const bool grey = cinfo->out_color_space == JCS_GRAYSCALE;
  // A grey stream passes only while colourOnly is off; a stream that is neither RGB nor grey fails
  // in both cases.
  if (!colour && (!grey || request->colourOnly)) return false;
  if (cinfo->image_width > INT32_MAX || cinfo->image_height > INT32_MAX) return false;
  const auto width = static_cast<int32_t>(cinfo->image_width);
  const auto height = static_cast<int32_t>(cinfo->image_height);

  // Before the library allocates anything of the picture's size.
  if (!sink->Begin(width, height)) return false;

  const bool bgra = request->pixels == JpegCodec::Pixels::Bgra;
  // Belongs between the header, which sets the library's default colour space, and
  // jpeg_start_decompress, which acts on the choice.
  cinfo->out_color_space = bgra ? JCS_EXT_BGRA : JCS_EXT_BGR;
  if (!jpeg_start_decompress(cinfo)) return false;
  // The sink sized its rows from Begin's width and the requested pixel layout, so any other output
  // shape would not fit them.
  if (cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
      cinfo->output_components != (bgra ? 4 : 3))
    return false;

  // jpeg_read_scanlines advances output_scanline, so each pass asks the sink for the next row
  // down.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW rows[1] = {sink->Row(static_cast<int32_t>(cinfo->output_scanline))};
    if (rows[0] == nullptr || jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool RunEncode(EncodeJob* job, const uint8_t* bgra, int32_t width, int32_t height, int quality) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->error.jump)) return false;
  jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  job->created = true;
  cinfo->dest = &job->destination.pub;
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 4;
  // The fourth byte is skipped as padding, which drops alpha. Both input fields must be set before
  // jpeg_set_defaults, which derives the stream's colour space from them.
  cinfo->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(cinfo);
  // Comes after jpeg_set_defaults, which would otherwise put its own quality back. TRUE keeps the
  // quantisation tables within baseline limits.
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(width) * 4u;
  while (cinfo->next_scanline < cinfo->image_height) {
    // The library's row type is not const, but the compressor only reads from it. At width 100,
    // row 3 starts 1200 bytes in.
    JSAMPROW rows[1] = {const_cast<uint8_t*>(bgra) +
                        static_cast<size_t>(cinfo->next_scanline) * rowBytes};
    if (jpeg_write_scanlines(cinfo, rows, 1) != 1) return false;
  }
  // Flushes the remaining output and calls TermDestination; until then the used count that Encode
  // relies on is not set.
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool JpegCodec::ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (data == nullptr || size == 0) return false;
  auto job = std::make_unique<DecodeJob>(data, size);
  int32_t w = 0, h = 0;
  // Results go through locals, so the caller's width and height stay as they were on failure.
  if (!RunReadSize(job.get(), &w, &h)) return false;
  width = w;
  height = h;
  return true;
}

bool JpegCodec::Decode(const uint8_t* data, size_t size, const Request& request, JpegSink& sink) {
  if (data == nullptr || size == 0) return false;
  // The job belongs to this frame, above the one that calls setjmp, so its destructor runs
  // normally even after a fatal error.
  auto job = std::make_unique<DecodeJob>(data, size);
  return RunDecode(job.get(), &request, &sink);
}

bool JpegCodec::Encode(const uint8_t* bgra, int32_t width, int32_t height, int quality,
                       std::vector<uint8_t>& out) {
  if (bgra == nullptr || width < 1 || height < 1) return false;
  auto job = std::make_unique<EncodeJob>();
  if (!RunEncode(job.get(), bgra, width, height, quality)) return false;
  // Copied before the job frees its block; `out` is left alone when encoding fails.
  const JOCTET* bytes = job->destination.buffer;
  out.assign(bytes, bytes + job->destination.used);
  return true;
}

}  // namespace kv
