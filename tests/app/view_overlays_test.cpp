// The overlays' texts: what the information overlay says of a video, and
// the list of keys made from the player's key table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/PlayerKeys.h"
#include "app/ViewOverlays.h"
#include "platform/sys/Utf.h"

namespace kv {
namespace {

TEST(ViewOverlays, TheInformationSaysWhatIsKnownOfTheVideo) {
  VideoInformation cpu;
  cpu.file = "clip.mp4";
  cpu.width = 1920;
  cpu.height = 960;
  cpu.frameRate = 30000.0 / 1001.0;
  cpu.decoder = "h264";
  cpu.shown = 120;
  cpu.dropped = 3;
  cpu.skipped = 1;
  VideoInformation gpu = cpu;
  gpu.onGpu = true;
  gpu.sound = true;
  gpu.offsetMs = -12.4;
  gpu.frameRate = 25.0;
  VideoInformation unknown;
  unknown.file = "odd.mkv";
  VideoInformation viewed = unknown;
  viewed.hasView = true;
  viewed.heading = 90;
  viewed.tilt = -10;
  viewed.fov = 70;
  VideoInformation planet = viewed;
  planet.mode = ViewMode::LittlePlanet;
  planet.fov = 200;
  const struct {
    const char* name;
    VideoInformation info;
    const char16_t* text;
  } cases[] = {
      {"nothing plays", VideoInformation{}, u"No video"},
      {"decoded on the CPU, no sound", cpu,
       u"File\tclip.mp4\nPicture\t1920 x 960, 29.97 fps\nDecoder\th264 on the CPU\n"
       u"Frames\t120 shown, 3 dropped, 1 skipped\nA/V offset\tno sound"},
      {"decoded on the GPU, with sound", gpu,
       u"File\tclip.mp4\nPicture\t1920 x 960, 25 fps\nDecoder\th264 on the GPU\n"
       u"Frames\t120 shown, 3 dropped, 1 skipped\nA/V offset\t-12 ms"},
      {"little known", unknown,
       u"File\todd.mkv\nPicture\t0 x 0\nFrames\t0 shown, 0 dropped, 0 skipped\n"
       u"A/V offset\tno sound"},
      {"a view", viewed,
       u"File\todd.mkv\nPicture\t0 x 0\nFrames\t0 shown, 0 dropped, 0 skipped\n"
       u"A/V offset\tno sound\nView\theading 90, tilt -10, fov 70"},
      {"a view in another mode", planet,
       u"File\todd.mkv\nPicture\t0 x 0\nFrames\t0 shown, 0 dropped, 0 skipped\n"
       u"A/V offset\tno sound\nView\theading 90, tilt -10, fov 200, little planet"},
  };
  for (const auto& c : cases) EXPECT_EQ(InformationText(c.info), c.text) << c.name;
}

// Every key is listed once, beside what it does; keys of one word share a line.
TEST(ViewOverlays, TheKeyListNamesEveryKeyOnceWithWhatItDoes) {
  const std::string text = Utf16ToUtf8(KeysText());
  std::set<std::u16string_view> words;
  for (const PlayerKey& key : PlayerKeys()) {
    words.insert(key.word);
    const std::string name = key.name;
    size_t found = 0;
    for (size_t line = 0; line < text.size();) {
      const size_t end = std::min(text.find('\n', line), text.size());
      const std::string names = text.substr(line, text.find('\t', line) - line);
      for (size_t at = 0; at <= names.size();) {
        const size_t comma = std::min(names.find(", ", at), names.size());
        if (names.substr(at, comma - at) == name) {
          ++found;
          EXPECT_EQ(text.substr(text.find('\t', line) + 1, end - text.find('\t', line) - 1),
                    key.what)
              << name;
        }
        at = comma + 2;
      }
      line = end + 1;
    }
    EXPECT_EQ(found, 1u) << name;
  }
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1, words.size());
  EXPECT_NE(text.find("Left, A\tturn left (held)"), std::string::npos) << text;
}

}  // namespace
}  // namespace kv
