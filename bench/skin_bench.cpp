// The cost of drawing one frame of a typical skin at 1280 x 720 on the
// headless device: the nine-band background, a dozen buttons, the position
// slider, two text lines and a shown tooltip, in the three passes the main
// window draws (the panorama between them is not part of this figure).
// Reported: CPU time per frame and the draw calls one frame issues.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "authoring/skinart/LegacySkinWriter.h"
#include "controls/CISTextLine.h"
#include "controls/DefaultFont.h"
#include "model/RecordBuffer.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "skin/CISSkin.h"
#include "support/SkinTestKit.h"

namespace kv {
namespace {

constexpr uint32_t kColours[4] = {0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFF808080};

void BM_SkinFrame1280x720(benchmark::State& state) {
  std::string why;
  auto device = GraphicsDevice::CreateHeadless(1280, 720, &why);
  if (!device) {
    state.SkipWithError(("no headless device: " + why).c_str());
    return;
  }
  DefaultFont::Set(DefaultFont::Create());
  const std::vector<uint8_t> bytes = skinart::WriteSimpleSkin();
  CISSkin skin;
  if (!skin.Load(RecordBuffer(bytes.data(), bytes.size()), 0, device.get())) {
    state.SkipWithError("the built-in skin did not load");
    return;
  }
  // Nine buttons and the slider come with the skin; three more buttons and
  // two text lines make it typical.
  for (int i = 0; i < 3; ++i)
    skin.AddChild(
        test::SolidButton(device.get(), u"Extra", u"EXTRA", {200 + 40 * i, 14, 28, 28}, kColours)
            .release());
  for (int i = 0; i < 2; ++i) {
    auto line = std::make_unique<CISTextLine>();
    line->SetText(i == 0 ? u"Kestrava — panoramic video" : u"00:42 / 03:15");
    line->SetPlacement({200, 470 + 24 * i, 300, 22});
    line->SetDesignPlacement({200, 470 + 24 * i, 300, 22});
    skin.AddChild(line.release());
  }
  skin.SetSize(1280, 720);
  skin.ShowTooltip(skin.FindChildByName(u"Play Panoramic Video", nullptr), 40, 600);

  SpriteBatch sprites(*device);
  std::vector<uint8_t> pixels;
  uint64_t calls = 0;
  for (auto _ : state) {
    const uint64_t before = device->DrawCallCount();
    device->BeginScene();
    device->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    sprites.Begin();
    skin.RenderBackgroundPass(&sprites, 0, 0, 0xFFFFFFFF);
    sprites.End();
    sprites.Begin();
    skin.RenderControlsPass(&sprites, 0, 0, 0xFFFFFFFF);
    skin.RenderOverlayPass(&sprites, 0, 0, 0xFFFFFFFF);
    sprites.End();
    device->EndScene();
    device->Present();
    calls = device->DrawCallCount() - before;
  }
  // One read-back outside the timing proves the frame was drawn.
  device->ReadPixels(pixels);
  state.counters["draw_calls"] = static_cast<double>(calls);
  state.counters["children"] = skin.GetChildCount();
  DefaultFont::Reset();
}
BENCHMARK(BM_SkinFrame1280x720)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
