// Decodes arbitrary bytes as stored pictures: the legacy image decoders
// (packed DIB, JPEG, zlib pixels, GIF) through a legacy record built around
// the bytes, the image-file loader, and the image, icon and icon-list
// records (no device: nothing may be drawn, nothing may crash).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/CISIcon.h"
#include "imaging/CISIconList.h"
#include "imaging/CISImage.h"
#include "imaging/LegacyImageDecoder.h"
#include "model/RecordBuffer.h"
#include "platform/gfx/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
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
    kv::RecordBuffer buf(record.data(), record.size());
    kv::ImageDecodeContext context;
    if (kv::DecodeLegacyImageRecord(buf, 0, context)) kv::ConvertTo32Bit(context);
  }
  // The same bytes as an image file (BMP, JPEG, PNG, TGA, PPM, DIB, DDS).
  kv::ImageLoadOptions options;
  options.colourKey = 0xFF000000;
  kv::ImageFile::LoadFromMemory(data + 1, size - 1, options);
  kv::RecordBuffer raw(data, size);
  kv::CISImage image;
  image.Load(raw, 0, nullptr);
  kv::CISIcon icon;
  icon.Load(raw, 0, nullptr);
  kv::CISIconList icons;
  icons.Load(raw, 0, nullptr);
  return 0;
}
