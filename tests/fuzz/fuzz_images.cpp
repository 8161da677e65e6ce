// Stored pictures from untrusted bytes: the legacy image decoders (packed
// DIB, JPEG, zlib pixels, GIF) through a legacy record built around the
// bytes, the image-file loader, and the image, icon and icon-list records.
// A picture record that loads is saved, loaded from the saved bytes and
// saved again: the two saves must be equal. Pictures may declare at most
// 256 x 256 pixels here (the loaders' own bound, lowered for fuzzing).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCommon.h"
#include "imaging/CISIcon.h"
#include "imaging/CISIconList.h"
#include "imaging/CISImage.h"
#include "imaging/LegacyImageDecoder.h"

namespace {

using kv::CISMemoryFile;
using kv::RecordBuffer;
namespace fz = kv::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::Setup();
  if (size < 1) return 0;
  kv::GraphicsDevice* device = fz::Device();
  // The first byte picks the encoding and a small size; the rest is the data.
  const int32_t encoding = data[0] & 3;
  const int32_t side = 1 + ((data[0] >> 2) & 63);
  std::vector<uint8_t> record(40 + size - 1);
  const auto put = [&](size_t at, int32_t v) { std::memcpy(record.data() + at, &v, 4); };
  put(kv::LegacyImageRecord::kTypeAt, kv::LegacyImageRecord::kLegacyType);
  put(kv::LegacyImageRecord::kEncodingAt, encoding);
  put(kv::LegacyImageRecord::kDataOffsetAt, 40);
  put(kv::LegacyImageRecord::kDataSizeAt, static_cast<int32_t>(size - 1));
  put(kv::LegacyImageRecord::kWidthAt, side);
  put(kv::LegacyImageRecord::kHeightAt, side);
  if (size > 1) std::memcpy(record.data() + 40, data + 1, size - 1);
  {
    const RecordBuffer buf(record.data(), record.size());
    kv::ImageDecodeContext context;
    if (kv::DecodeLegacyImageRecord(buf, 0, context)) kv::ConvertTo32Bit(context);
    // The same record as a picture: decoded, then saved in the current
    // layout. Read in that layout, its opaque black turns see-through (the
    // colour key of current pictures), so the round trip starts from that
    // first reading.
    kv::CISImage legacy;
    if (legacy.Load(buf, 0, device)) {
      const auto saved =
          fz::Saved([&](CISMemoryFile& f) { return legacy.Save(&f, 0, nullptr, nullptr); });
      kv::CISImage current;
      if (!saved.empty()) {
        if (!current.Load(RecordBuffer(saved.data(), saved.size()), 0, device))
          fz::Finding("legacy picture", saved, {});
        fz::RoundTrip("legacy picture", current, device);
      }
    }
  }
  // The same bytes as an image file (BMP, JPEG, PNG, TGA, PPM, DIB, DDS).
  kv::ImageLoadOptions options;
  options.colourKey = 0xFF000000;
  kv::ImageFile::LoadFromMemory(data + 1, size - 1, options);
  const RecordBuffer raw(data, size);
  kv::CISImage image;
  if (image.Load(raw, 0, device)) fz::RoundTrip("picture", image, device);
  kv::CISIcon icon;
  if (icon.Load(raw, 0, device)) fz::RoundTrip("icon", icon, device);
  kv::CISIconList icons;
  if (icons.Load(raw, 0, device)) fz::RoundTrip("icon list", icons, device);
  return 0;
}
