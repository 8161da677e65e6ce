#include "app/FrameDrawing.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/ViewOverlays.h"
#include "app/ViewPictures.h"
#include "controls/CISPartition.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "controls/CISVisibleRectangle.h"
#include "controls/DefaultFont.h"
#include "media/CIVirtualTour.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "skin/CISSkin.h"

namespace kv {

CISTextLine* FindTimeLine(CISSkin* skin) {
  if (skin == nullptr) return nullptr;
  for (int32_t i = 0; i < skin->GetChildCount(); ++i) {
    CISComponent* child = skin->GetChild(i);
    if (child == nullptr || child->GetComponentType() != kComponentTextLine ||
        child->GetName() == nullptr || std::u16string_view(child->GetName()) != kTimeTextLine)
      continue;
    return dynamic_cast<CISTextLine*>(child);
  }
  return nullptr;
}

std::u16string FormatVideoTime(int64_t milliseconds) {
  const int64_t s = std::max<int64_t>(0, milliseconds) / 1000;
  const int64_t h = s / 3600, m = s / 60 % 60, sec = s % 60;
  auto two = [](int64_t v) {
    return (v < 10 ? std::string("0") : std::string()) + std::to_string(v);
  };
  const std::string text = h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(sec)
                                 : std::to_string(s / 60) + ":" + two(sec);
  return std::u16string(text.begin(), text.end());
}

void FollowTime(CISTextLine* line, CIVirtualTour& media) {
  if (line == nullptr) return;
  const int64_t duration = media.GetDuration();
  std::u16string text = FormatVideoTime(media.GetPosition());
  if (duration > 0) text += u" / " + FormatVideoTime(duration);
  const char16_t* shown = line->GetText();
  if (shown == nullptr || text != shown) line->SetText(text.c_str());
}

void FollowPosition(CISSlider* slider, CIVirtualTour& media) {
  if (slider == nullptr || slider->IsDragging()) return;
  const int64_t minimum = slider->GetMinimum(), maximum = slider->GetMaximum();
  const int64_t duration = media.GetDuration();
  int64_t value = minimum;
  if (duration > 0 && maximum > minimum) {
    const int64_t position = media.GetPosition();
    value = minimum + position * (maximum - minimum) / duration;
  }
  slider->TrackValue(static_cast<int32_t>(value));
}

namespace {

void DrawViewMessage(SpriteBatch& sprite, const Rect& view, std::u16string_view message) {
  Font* font = DefaultFont::Get();
  if (font == nullptr || view.right <= view.left || view.bottom <= view.top) return;
  // Centred in the view area, a line at a time.
  std::vector<std::u16string_view> lines;
  for (size_t start = 0; start <= message.size();) {
    const size_t end = std::min(message.find(u'\n', start), message.size());
    lines.push_back(message.substr(start, end - start));
    start = end + 1;
  }
  const int32_t lineHeight = std::max(1, font->GetTextMetrics().height);
  int32_t y = (view.top + view.bottom) / 2 - lineHeight * static_cast<int32_t>(lines.size()) / 2;
  // On the overlays' dark backdrop, readable on a white picture too.
  int32_t widest = 0;
  for (std::u16string_view line : lines) widest = std::max(widest, font->MeasureText(line));
  const int32_t middle = (view.left + view.right) / 2;
  DrawOverlayBackdrop(
      sprite, Rect{std::max(view.left, middle - widest / 2 - 6), std::max(view.top, y - 4),
                   std::min(view.right, middle + widest / 2 + 6),
                   std::min(view.bottom, y + lineHeight * static_cast<int32_t>(lines.size()) + 4)});
  for (std::u16string_view line : lines) {
    const int32_t x = (view.left + view.right) / 2 - font->MeasureText(line) / 2;
    font->DrawText(sprite, line, std::max(view.left, x), y, 0xFFFFFFFF);
    y += lineHeight;
  }
}

// Adds the time since *mark to *sum (after the device has finished the
// stage's drawing) and moves the mark on; nothing without a sum.
class StageClock {
 public:
  StageClock(GraphicsDevice& device, bool on) : device_(device), on_(on) {
    if (on_) mark_ = std::chrono::steady_clock::now();
  }
  void Close(double* sum) {
    if (!on_) return;
    device_.Finish();
    const auto now = std::chrono::steady_clock::now();
    *sum += std::chrono::duration<double, std::milli>(now - mark_).count();
    mark_ = now;
  }

 private:
  GraphicsDevice& device_;
  bool on_;
  std::chrono::steady_clock::time_point mark_;
};

// The `view` part of the device's back buffer into *picture, opaque; empty
// when it cannot be read.
void ReadView(GraphicsDevice& device, const Rect& view, ViewPicture& picture) {
  picture = ViewPicture{};
  std::vector<uint8_t> all;
  const int32_t width = device.BackBufferWidth(), height = device.BackBufferHeight();
  const Rect r{std::max(view.left, 0), std::max(view.top, 0), std::min(view.right, width),
               std::min(view.bottom, height)};
  if (r.right <= r.left || r.bottom <= r.top || !device.ReadPixels(all)) return;
  picture.width = r.right - r.left;
  picture.height = r.bottom - r.top;
  const size_t row = static_cast<size_t>(picture.width) * 4u;
  picture.bgra.resize(row * static_cast<size_t>(picture.height));
  for (int32_t y = 0; y < picture.height; ++y)
    std::copy_n(all.begin() + ((static_cast<ptrdiff_t>(r.top) + y) * width + r.left) * 4, row,
                picture.bgra.begin() + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(row));
  for (size_t i = 3; i < picture.bgra.size(); i += 4) picture.bgra[i] = 0xFF;
}

}  // namespace

bool DrawFrame(const FrameDesc& desc, Rect* viewRect) {
  if (desc.device == nullptr || desc.sprite == nullptr || desc.media == nullptr) return false;
  GraphicsDevice& device = *desc.device;
  SpriteBatch& sprite = *desc.sprite;
  CIVirtualTour& media = *desc.media;
  CISSkin* skin = desc.skin;
  FrameStageTimes scratch;
  FrameStageTimes& stages = desc.stages != nullptr ? *desc.stages : scratch;
  StageClock clock(device, desc.stages != nullptr);

  media.UpdateView();
  if (skin != nullptr) skin->Animate();
  FollowPosition(desc.slider, media);
  FollowTime(desc.timeLine, media);
  clock.Close(&stages.update);

  const Rect client{0, 0, desc.width, desc.height};
  Rect view{};
  if (desc.viewFillsWindow) {
    view = client;
    skin = nullptr;
  } else if (skin != nullptr) {
    if (CISPartition* viewArea = skin->GetViewArea()) view = viewArea->GetRect();
  }
  if (viewRect != nullptr) *viewRect = view;
  const bool hasView = view.right > view.left && view.bottom > view.top;

  // Black everywhere first: the view area until the panorama covers it (no
  // scene, none of its frames yet, a picture that covers only part of the
  // sphere), and behind the skin's see-through pixels. Nothing in the frame
  // draws with the depth test (the sphere cannot hide itself), so the depth
  // and stencil buffers are left alone: clearing them would cost as much
  // again as the colour.
  device.SetViewport({0, 0, client.right, client.bottom, 0.0f, 1.0f});
  device.Clear(kClearTarget, 0xFF000000, 1.0f, 0);
  if (!device.BeginScene()) return false;
  if (skin != nullptr) {
    // The panorama covers the view area, so the background is drawn only
    // around it (the bands above, below, left and right of it): with a
    // software rasteriser every pixel drawn twice costs a whole frame's
    // share of the cores.
    const Rect bands[4] = {{client.left, client.top, client.right, view.top},
                           {client.left, view.bottom, client.right, client.bottom},
                           {client.left, view.top, view.left, view.bottom},
                           {view.right, view.top, client.right, view.bottom}};
    for (const Rect& band : bands) {
      if (hasView && !device.SetClipRect(&band)) continue;  // empty band
      sprite.Begin(kSpriteAlphaBlend);
      skin->RenderBackgroundPass(&sprite, 0, 0, -1);
      sprite.End();
      if (!hasView) break;  // no view area: once, everywhere
    }
    device.SetClipRect(nullptr);
  } else if (desc.placeholder != nullptr && !desc.viewFillsWindow) {
    sprite.Begin(kSpriteAlphaBlend);
    desc.placeholder->FillRect(&sprite, client);
    sprite.End();
  }
  clock.Close(&stages.background);

  media.RenderView(view);
  if (desc.viewPicture != nullptr) ReadView(device, view, *desc.viewPicture);
  clock.Close(&stages.view);

  sprite.Begin(kSpriteAlphaBlend);
  if (!desc.viewOverlay.empty() && hasView && device.SetClipRect(&view)) {
    DrawViewOverlay(sprite, view, desc.viewOverlay);
    sprite.Flush();
    device.SetClipRect(nullptr);
  }
  if (!desc.viewMessage.empty()) DrawViewMessage(sprite, view, desc.viewMessage);
  if (desc.recording && hasView) {
    const int32_t side = 12, inset = 10;
    FillViewRect(sprite,
                 Rect{view.right - inset - side, view.top + inset, view.right - inset,
                      view.top + inset + side},
                 kRecordingMarkColour);
  }
  if (skin != nullptr) {
    skin->RenderControlsPass(&sprite, 0, 0, -1);
    skin->RenderOverlayPass(&sprite, 0, 0, -1);
  }
  sprite.End();
  device.EndScene();
  clock.Close(&stages.controls);
  ++stages.frames;
  return true;
}

}  // namespace kv
