// JpegCodec: the one place that drives libjpeg, for the image-file loader
// and the stored-picture decoders alike.
//
// Every call owns its library state on the heap and installs an error
// manager that returns control (setjmp/longjmp) instead of ending the
// process, and a memory source that ends a cut stream with an end-of-image
// marker (the missing rows come out as the library fills them). No library
// message is printed. Data are untrusted: the sink sees the declared size
// before the library allocates anything of the picture's size and may
// refuse it.
//
//   struct Rows : JpegSink { ... };        // Begin(w, h) allocates, Row(y) points
//   JpegCodec::Request request;            // B, G, R, 255 pixels; grey allowed
//   if (JpegCodec::Decode(data, size, request, rows)) ...
//
// Any thread; calls share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

// Receives a decoded picture. Begin comes once, before any row; Row(y) is
// asked for each row from the top (0) down and must hold width x the
// request's bytes per pixel. Neither may throw.
class JpegSink {
 public:
  // False refuses the picture; nothing more is decoded.
  virtual bool Begin(int32_t width, int32_t height) = 0;
  virtual uint8_t* Row(int32_t y) = 0;

 protected:
  ~JpegSink() = default;
};

class JpegCodec {
 public:
  enum class Pixels {
    Bgra,  // 4 bytes per pixel: B, G, R, 255
    Bgr,   // 3 bytes per pixel: B, G, R
  };
  struct Request {
    Pixels pixels = Pixels::Bgra;
    // Greyscale streams decode (as grey colour) unless this is set; CMYK and
    // streams of unknown colour are always refused.
    bool colourOnly = false;
  };

  // The picture's size from the header. False when the data are no JPEG
  // stream or the header is damaged.
  static bool ReadSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

  // Decodes the whole picture into `sink`. False on a refused or damaged
  // stream, or when the sink refuses; the sink's rows may then hold part of
  // the picture.
  static bool Decode(const uint8_t* data, size_t size, const Request& request, JpegSink& sink);

  // Encodes width x height pixels of B, G, R, A bytes (rows without padding;
  // alpha is dropped) at `quality` (1..100). False when the encoder fails.
  static bool Encode(const uint8_t* bgra, int32_t width, int32_t height, int quality,
                     std::vector<uint8_t>& out);
};

}  // namespace kv
