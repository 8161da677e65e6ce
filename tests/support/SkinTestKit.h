// Builders for skin tests: a resizable background of one colour (the
// standard nine bands with the view area), and plain buttons whose four
// states show solid colours and carry a tooltip text. Needs a device (the
// pictures are textures).
//
//   auto frame = test::SolidFrame(device.get(), 0xFF336699);
//   frame->AddChild(test::SolidButton(device.get(), u"Play", u"PLAY", {600, 460, 30,
//   30}).release()); skin.SetBackground(std::move(frame));
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISResizableBackground.h"
#include "imaging/CISImage.h"
#include "support/LegacyComponentRecords.h"

namespace kv::test {

// A resizable background (680 x 520 authored) whose image is w x h of
// `colour` (0xAARRGGBB).
inline std::unique_ptr<CISResizableBackground> SolidFrame(GraphicsDevice* device, uint32_t colour,
                                                          int32_t w = 680, int32_t h = 520) {
  auto frame = std::make_unique<CISResizableBackground>();
  CISImage image(device, w, h);
  image.Fill(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
             static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 24));
  frame->SetImage(&image);
  frame->SetName(u"Frame");
  return frame;
}

// A plain button named `name` with one command `word`; its states 0..3 show
// colours[0..3]; every state carries `tooltip` (none when null).
inline std::unique_ptr<CISButton> SolidButton(GraphicsDevice* device, const char16_t* name,
                                              const char16_t* word, ComponentRect placement,
                                              const uint32_t (&colours)[4],
                                              const char16_t* tooltip = nullptr) {
  auto icons = SolidIcons(device, {colours[0], colours[1], colours[2], colours[3]}, 2, 2);
  auto button = std::make_unique<CISButton>();
  const int32_t ids[4] = {0, 1, 2, 3}, kinds[4] = {0, 1, 2, 3};
  ButtonCommandDesc desc;
  desc.name = word;
  desc.id = 1;
  desc.width = placement.Width;
  desc.height = placement.Height;
  desc.count = 4;
  desc.iconIds = ids;
  desc.stateKinds = kinds;
  button->CreateFromIconList(desc, icons.get());
  button->SetName(name);
  button->SetPlacement(placement);
  button->SetDesignPlacement(placement);
  if (tooltip)
    for (int32_t kind = 0; kind < 4; ++kind)
      if (CISState* state = button->GetCommandAt(0)->GetStateByKind(kind))
        state->SetTooltipText(tooltip);
  return button;
}

}  // namespace kv::test
