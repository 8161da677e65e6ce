// Skins and what they hold, from untrusted bytes at offset 0 and at an
// offset the bytes name: the skin view (current and legacy layouts),
// component lists, commands and their states, buttons, sliders, scrollbars,
// texts, tooltips, bands, containers and backgrounds. Whatever loads is
// driven (a move, a press, a drag, a release), saved, loaded from the saved
// bytes and saved again: the two saves must be equal (a legacy record is
// saved in the current layout, which must then hold).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzCommon.h"
#include "components/CISCommand.h"
#include "components/CISComponentList.h"
#include "components/CISState.h"
#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISCompositeButton.h"
#include "controls/CISContainer.h"
#include "controls/CISPartition.h"
#include "controls/CISPartitionList.h"
#include "controls/CISResizableBackground.h"
#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "controls/CISTextLineList.h"
#include "controls/CISTooltip.h"
#include "controls/ControlFactory.h"
#include "controls/LegacyBackground.h"
#include "skin/CISSkinnableView.h"

namespace {

using kv::CISMemoryFile;
using kv::RecordBuffer;
namespace fz = kv::fuzz;

// Driven, then the round trip.
template <typename T>
void Check(const char* what, T& loaded, kv::GraphicsDevice* device = nullptr) {
  fz::Drive(loaded);
  fz::RoundTrip(what, loaded, device);
}

void LoadControlsAt(const RecordBuffer& buf, int32_t offset) {
  kv::CISState state;
  if (state.Load(buf, offset, nullptr)) fz::RoundTrip("state", state);
  kv::CISCommand command;
  if (command.Load(buf, offset, nullptr)) Check("command", command);
  kv::CISCommand legacyCommand;
  if (legacyCommand.LoadLegacy(buf, offset, 640, 480, nullptr))
    Check("legacy command", legacyCommand);
  kv::CISButton button;
  if (button.Load(buf, offset, nullptr)) Check("button", button);
  kv::CISCompositeButton pad;
  if (pad.Load(buf, offset, nullptr)) Check("composite button", pad);
  kv::CISSlider slider;
  if (slider.Load(buf, offset, nullptr)) Check("slider", slider);
  kv::CISScrollbar scrollbar;
  if (scrollbar.Load(buf, offset, nullptr)) Check("scrollbar", scrollbar);
  if (auto legacy = kv::ControlFactory().CreateLegacyComponent(buf, offset))
    if (legacy->LoadLegacy(buf, offset, 680, 50, nullptr)) fz::Drive(*legacy);
  kv::CISTextLine line;
  if (line.Load(buf, offset, nullptr)) {
    int32_t w = 0, h = 0;
    line.MeasureText(nullptr, &w, &h);
    Check("text line", line);
  }
  kv::CISTextLineList lines;
  if (lines.Load(buf, offset, nullptr)) {
    lines.DrawLines(nullptr, 0, 0, 0xFFFFFFFF);
    fz::RoundTrip("text line list", lines);
  }
  kv::CISTooltip tip;
  if (tip.Load(buf, offset, nullptr)) {
    int32_t w = 0, h = 0;
    tip.MeasureTooltip(&w, &h);
    Check("tooltip", tip);
  }
  kv::CISComponentList list;
  list.SetFactory(&kv::ControlFactory());
  if (list.Load(buf, offset, nullptr)) {
    for (const auto& c : list.GetComponents()) fz::Drive(*c);
    const auto saved =
        fz::Saved([&](CISMemoryFile& f) { return list.Save(&f, 0, nullptr, nullptr); });
    fz::CheckRoundTrip(
        "component list", saved,
        [] {
          auto l = std::make_unique<kv::CISComponentList>();
          l->SetFactory(&kv::ControlFactory());
          return l;
        },
        [](kv::CISComponentList& l, const RecordBuffer& b) { return l.Load(b, 0, nullptr); },
        [](const kv::CISComponentList& l, CISMemoryFile& f) {
          return l.Save(&f, 0, nullptr, nullptr);
        });
  }
}

void LoadLayoutAt(const RecordBuffer& buf, int32_t offset) {
  kv::GraphicsDevice* device = fz::Device();
  kv::CISPartitionList bands;
  if (bands.Load(buf, offset, nullptr)) fz::RoundTrip("band list", bands);
  kv::CISPartition partition;
  if (partition.Load(buf, offset, nullptr)) Check("band", partition);
  kv::CISPartitionStrip strip;
  if (strip.Load(buf, offset, nullptr)) Check("band strip", strip);
  kv::CISContainer container;
  if (container.Load(buf, offset, nullptr)) Check("container", container);
  kv::CISContainer legacyContainer;
  if (legacyContainer.LoadLegacy(buf, offset, 680, 520, nullptr))
    Check("legacy container", legacyContainer);
  kv::CISResizableBackground resizable;
  if (resizable.Load(buf, offset, device)) {
    resizable.ResizeTo(300, 200);
    Check("resizable background", resizable, device);
  }
  kv::CISBackground plain;
  if (plain.Load(buf, offset, device)) {
    plain.ResizeTo(1, 1);
    Check("background", plain, device);
  }
  if (auto legacy = kv::CreateBackgroundFromLegacy(buf, offset, 0, 680, 520, device, nullptr)) {
    legacy->ResizeTo(800, 600);
    legacy->GetMinimumSize();
    fz::Drive(*legacy);
  }
}

void LoadSkinAt(const RecordBuffer& buf, int32_t offset) {
  kv::GraphicsDevice* device = fz::Device();
  kv::CISSkin::GetSkinClassName(buf, offset);
  kv::CISSkinnableView view;
  if (view.Load(buf, offset, device)) {
    view.SetSize(view.InitialWidth, view.InitialHeight);
    view.SetSize(900, 700);
    view.GetMinimalSize();
    if (view.GetChildCount() > 0) view.ShowTooltip(view.GetChild(0), 10, 10);
    Check("skin", view, device);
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
  fz::Setup();
  const RecordBuffer buf(data, size);
  auto loadAt = [&](int32_t offset) {
    LoadSkinAt(buf, offset);
    LoadControlsAt(buf, offset);
    LoadLayoutAt(buf, offset);
  };
  loadAt(0);
  if (const int32_t second = fz::NamedOffset(buf, size); second > 0) loadAt(second);
  return 0;
}
