// The older spherical-video metadata of a video file: the same bytes read as
// an MP4 box tree (the spherical `uuid` box of the video track looked for)
// and as the XML document itself. Nothing may read outside the bytes, loop
// without end or grow without bound; the cropped area, when taken, lies
// inside the full panorama.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/engine/SphericalXml.h"

namespace {

void Check(const kv::SphericalXml& xml) {
  if (xml.hasCrop && (xml.croppedLeft + xml.croppedWidth > xml.fullWidth ||
                      xml.croppedTop + xml.croppedHeight > xml.fullHeight ||
                      xml.croppedWidth <= 0 || xml.croppedHeight <= 0))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> warnings;
  if (const auto document = kv::FindSphericalXmlBox(data, size, &warnings))
    Check(kv::ParseSphericalXml(*document, &warnings));
  Check(kv::ParseSphericalXml(std::string_view(reinterpret_cast<const char*>(data), size),
                              &warnings));
  return 0;
}
