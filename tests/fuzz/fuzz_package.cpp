// Loads arbitrary bytes as a package: the package root at offset 0 (tour,
// scenes, skin, background, controls), then every record loader that reads
// package bytes is tried at offset 0 and at an offset the bytes themselves name,
// then the inspector walks the tree. Nothing may read outside the buffer,
// crash or run away.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/CISkinnableMedia.h"
#include "components/CISCommand.h"
#include "components/CISComponentList.h"
#include "components/CISState.h"
#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISContainer.h"
#include "controls/CISPartition.h"
#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "controls/CISTextLineList.h"
#include "controls/CISTooltip.h"
#include "controls/ControlFactory.h"
#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "model/CIDataSource.h"
#include "model/CISMemoryFile.h"
#include "model/CISParameterList.h"
#include "model/RecordBuffer.h"
#include "platform/gfx/GraphicsDevice.h"
#include "skin/CISSkinnableView.h"
#include "tools/Inspector.h"

namespace {

// A loaded component is saved again and driven through a press and release.
void Exercise(kv::CISComponent& c) {
  kv::CISMemoryFile file;
  c.Save(&file, 0, nullptr, nullptr);
  kv::CISComponent::ResetInputState();
  const kv::ComponentRect r = c.Placement();
  // Points near the placement, held in the int range (a record may place a
  // component anywhere).
  const auto at = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const int32_t x1 = at(int64_t{r.X} + 1), y1 = at(int64_t{r.Y} + 1);
  c.OnMouseMove(x1, y1, 0);
  c.OnMouseDown(x1, y1, 1);
  c.OnMouseUp(x1, y1, 0);
  // A press inside and a drag across: thumbs and tracks of any size.
  c.OnMouseDown(at(int64_t{r.X} + r.Width / 2), at(int64_t{r.Y} + r.Height / 2), 1);
  c.OnMouseMove(at(int64_t{r.X} + r.Width), at(int64_t{r.Y} + r.Height), 0);
  c.Animate();
  const int32_t x0 = at(int64_t{r.X} - 1), y0 = at(int64_t{r.Y} - 1);
  c.OnMouseUp(x0, y0, 0);
  c.OnMouseMove(x0, y0, 0);
  c.Render(nullptr, 0, 0, 0xFFFFFFFF);
  kv::CISComponent::ResetInputState();
}

// Text lines, text-line lists and tooltips: loaded, saved, measured; a
// legacy tooltip style is applied (no device: nothing is rebuilt).
void LoadTextAt(const kv::RecordBuffer& buf, int32_t offset) {
  kv::CISTextLine line;
  if (line.Load(buf, offset, nullptr)) {
    Exercise(line);
    int32_t w = 0, h = 0;
    line.MeasureText(nullptr, &w, &h);
    line.GetCharPointer(line.GetLength() - 1);
  }
  kv::CISTextLineList lines;
  if (lines.Load(buf, offset, nullptr)) {
    kv::CISMemoryFile file;
    lines.Save(&file, 0, nullptr, nullptr);
    lines.DrawLines(nullptr, 0, 0, 0xFFFFFFFF);
    auto copy = lines.Clone();
  }
  kv::CISTooltip tip;
  if (tip.Load(buf, offset, nullptr)) {
    Exercise(tip);
    int32_t w = 0, h = 0;
    tip.MeasureTooltip(&w, &h);
    auto copy = tip.CloneComponent();
  }
  kv::CISObject styled;
  if (styled.LoadLegacyTooltip(buf, offset, 0)) {
    tip.ApplyStyle(styled.GetTooltipStyle(), nullptr);
    kv::CISTooltip::FontHeightForSize(tip.TooltipFontSize);
    int32_t w = 0, h = 0;
    tip.MeasureTooltip(&w, &h);
    tip.Render(nullptr, 0, 0, 0xFFFFFFFF);
  }
}

void LoadComponentsAt(const kv::RecordBuffer& buf, int32_t offset) {
  kv::CISState state;
  state.Load(buf, offset, nullptr);
  state.LoadLegacy(buf, offset, 100, 100, nullptr);
  kv::CISCommand command;
  if (command.Load(buf, offset, nullptr)) Exercise(command);
  if (command.LoadLegacy(buf, offset, 640, 480, nullptr)) Exercise(command);
  kv::CISButton button;
  if (button.Load(buf, offset, nullptr)) Exercise(button);
  kv::CISCompositeButton pad;
  if (pad.Load(buf, offset, nullptr)) Exercise(pad);
  kv::CISSlider slider;
  if (slider.Load(buf, offset, nullptr)) Exercise(slider);
  kv::CISScrollbar scrollbar;
  if (scrollbar.Load(buf, offset, nullptr)) Exercise(scrollbar);
  if (auto legacy = kv::ControlFactory().CreateLegacyComponent(buf, offset)) {
    if (legacy->LoadLegacy(buf, offset, 680, 50, nullptr)) Exercise(*legacy);
  }
  LoadTextAt(buf, offset);
  kv::CISComponentList list;
  list.SetFactory(&kv::ControlFactory());
  if (list.Load(buf, offset, nullptr)) {
    for (const auto& c : list.GetComponents()) Exercise(*c);
    kv::CISMemoryFile file;
    list.Save(&file, 0, nullptr, nullptr);
  }
}

// Backgrounds need a device for their image; made once, null when this
// machine has none (the loads are then refused at the image).
kv::GraphicsDevice* Device() {
  static std::unique_ptr<kv::GraphicsDevice> device = kv::GraphicsDevice::CreateHeadless(8, 8);
  return device.get();
}

void LoadLayoutAt(const kv::RecordBuffer& buf, int32_t offset) {
  kv::CISPartitionList bands;
  if (bands.Load(buf, offset, nullptr)) {
    kv::CISMemoryFile file;
    bands.Save(&file, 0, nullptr, nullptr);
  }
  kv::CISPartition partition;
  if (partition.Load(buf, offset, nullptr)) Exercise(partition);
  kv::CISPartitionStrip strip;
  if (strip.Load(buf, offset, nullptr)) Exercise(strip);
  kv::CISContainer container;
  if (container.Load(buf, offset, nullptr)) Exercise(container);
  if (container.LoadLegacy(buf, offset, 680, 520, nullptr)) Exercise(container);
  kv::CISResizableBackground resizable;
  if (resizable.Load(buf, offset, Device())) {
    resizable.ResizeTo(300, 200);
    Exercise(resizable);
  }
  kv::CISBackground plain;
  if (plain.Load(buf, offset, Device())) {
    plain.ResizeTo(1, 1);
    Exercise(plain);
  }
  if (auto legacy =
          kv::CISBackground::CreateFromLegacy(buf, offset, 0, 680, 520, Device(), nullptr)) {
    legacy->ResizeTo(800, 600);
    legacy->GetMinimumSize();
    Exercise(*legacy);
  }
}

// A loaded skin is resized, driven and saved again.
void ExerciseSkin(kv::CISSkin& skin) {
  skin.SetSize(skin.InitialWidth, skin.InitialHeight);
  skin.SetSize(900, 700);
  skin.GetMinimalSize();
  Exercise(skin);
  if (skin.GetChildCount() > 0) skin.ShowTooltip(skin.GetChild(0), 10, 10);
  skin.RemoveButtonsByCommand(u"CLOSE");
  auto clone = skin.CloneComponent();
  kv::CISMemoryFile file;
  skin.SaveToFile(&file, nullptr);
}

// The package root first: one input reaches every loader below it.
void LoadRoot(const kv::RecordBuffer& buf) {
  kv::CISkinnableMedia root;
  if (root.Load(buf, 0, Device())) {
    if (root.GetSkin()) ExerciseSkin(*root.GetSkin());
    kv::CISMemoryFile file;
    root.Save(&file, 0, reinterpret_cast<void*>(kv::CISkinnableMedia::kFileContext), nullptr);
  }
}

void LoadSkinAt(const kv::RecordBuffer& buf, int32_t offset) {
  kv::CISSkinnableView view;
  if (view.Load(buf, offset, Device())) ExerciseSkin(view);
  kv::CISSkin::GetSkinClassName(buf, offset);
}

void LoadAt(const kv::RecordBuffer& buf, int32_t offset) {
  LoadSkinAt(buf, offset);
  LoadComponentsAt(buf, offset);
  LoadLayoutAt(buf, offset);
  kv::CISParameterList list;
  list.Load(buf, offset, nullptr);
  kv::CIDataSource source;
  source.Load(buf, offset, nullptr);
  kv::CIVirtualTour tour;
  tour.Load(buf, offset, nullptr);
  kv::CISceneList scenes;
  scenes.Load(buf, offset, nullptr);
  kv::CIScene scene;
  scene.Load(buf, offset, nullptr);
  kv::CLens lens;
  if (lens.Load(buf, offset, 0) || lens.LoadStandalone(buf, kv::CLens::kRecordType, offset))
    lens.ElevationToRadius(10.0, 0.25, kv::CLens::kVerticalFromInner);
  kv::CSpline spline;
  if (spline.Load(buf, offset, 0) || spline.LoadStandalone(buf, 36, offset)) {
    for (float x = -0.5f; x <= 1.5f; x += 0.25f) spline.Evaluate(x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    // Nested containers make their children with the default factory.
    kv::RegisterControls(kv::ComponentFactory::Default());
    return true;
  }();
  (void)registered;
  {
    kv::RecordBuffer buf(data, size);
    LoadRoot(buf);
    LoadAt(buf, 0);
    int32_t second = 0;
    if (buf.ReadI32(size >= 4 ? static_cast<int64_t>(size) - 4 : 0, second)) LoadAt(buf, second);
  }
  kv::inspect::InspectPackage(data, size);
  return 0;
}
