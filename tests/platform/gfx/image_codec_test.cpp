#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imagefile/ImageCodec.h"
#include "platform/imagefile/ImageFile.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

// A 1 x 1 GIF: no format codec of its own, so the general reader's sample.
const std::vector<uint8_t> kGif = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1, 0, 0x80, 0,
                                   0,   0xFF, 0xFF, 0xFF, 0,   0,   0, 0x2C, 0, 0, 0,    0,
                                   1,   0,    1,    0,    0,   2,   2, 0x44, 1, 0, 0x3B};

// Recognition does not depend on the table's order: each writable format's
// own output is claimed by its codec and refused by every other format's
// codec, and the general reader gets only what no format claims.
TEST(ImageCodec, EachFormatsOutputIsClaimedByItsOwnCodecOnly) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 16 * 8; ++i) words.push_back(0x80000000u | (i * 0x010203u));
  auto tex = test::FromWords(16, 8, words);

  struct Sample {
    const ImageCodec* codec;
    std::vector<uint8_t> bytes;
    int32_t width, height;
  };
  std::vector<Sample> samples;
  for (const ImageCodec* codec : ImageCodecs()) {
    if (codec->CanEncode()) {
      Sample s{codec, {}, 16, 8};
      ASSERT_TRUE(ImageFile::SaveToMemory(*tex, codec->Format(), s.bytes)) << codec->Name();
      samples.push_back(std::move(s));
    } else {
      ASSERT_EQ(codec->Format(), ImageFileFormat::Unknown)
          << codec->Name() << ": a format code but no writer";
      samples.push_back({codec, kGif, 1, 1});
    }
  }
  ASSERT_EQ(samples.size(), ImageCodecs().size());

  for (const Sample& s : samples) {
    SCOPED_TRACE(s.codec->Name());
    const uint8_t* data = s.bytes.data();
    for (const ImageCodec* other : ImageCodecs()) {
      if (other == s.codec || other->Format() == ImageFileFormat::Unknown) continue;
      EXPECT_FALSE(other->Probe(data, s.bytes.size())) << "also claimed by " << other->Name();
    }
    const ImageCodec* reader = FindImageCodec(data, s.bytes.size());
    EXPECT_EQ(reader, s.codec) << "read by " << (reader != nullptr ? reader->Name() : "none");
    ImageInfo info;
    ASSERT_TRUE(ImageFile::GetInfo(data, s.bytes.size(), info));
    EXPECT_EQ(info.format, s.codec->Format());
    EXPECT_EQ(info.width, s.width);
    EXPECT_EQ(info.height, s.height);
  }
}

}  // namespace
}  // namespace kv
