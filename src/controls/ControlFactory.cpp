#include "controls/ControlFactory.h"

#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISCompositeButton.h"
#include "controls/CISContainer.h"
#include "controls/CISEditableTextField.h"
#include "controls/CISFixedSizeBackground.h"
#include "controls/CISPartition.h"
#include "controls/CISResizableBackground.h"
#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "controls/CISTooltip.h"

namespace kv {

namespace {

// Legacy types 26 and 27: the word at +36 chooses a resizable (nonzero) or
// a fixed-size background.
std::unique_ptr<CISComponent> LegacyBackground(const RecordBuffer& buffer, int32_t offset) {
  int32_t resizable = 0;
  if (!buffer.ReadI32(int64_t{offset} + legacy_background::kResizableAt, resizable)) return nullptr;
  if (resizable != 0) return std::make_unique<CISResizableBackground>();
  return std::make_unique<CISFixedSizeBackground>();
}

}  // namespace

void RegisterLayoutControls(ComponentFactory& factory) {
  factory.Register(kComponentContainer, [] { return std::make_unique<CISContainer>(); });
  factory.Register(kComponentPartition, [] { return std::make_unique<CISPartition>(); });
  factory.Register(kComponentPartitionStrip, [] { return std::make_unique<CISPartitionStrip>(); });
  factory.Register(kComponentBackground, [] { return std::make_unique<CISBackground>(); });
  factory.Register(kComponentFixedSizeBackground,
                   [] { return std::make_unique<CISFixedSizeBackground>(); });
  factory.Register(kComponentResizableBackground,
                   [] { return std::make_unique<CISResizableBackground>(); });
  factory.RegisterLegacy(legacy_background::kFixedType, LegacyBackground);
  factory.RegisterLegacy(legacy_background::kType, LegacyBackground);
}

void RegisterControls(ComponentFactory& factory) {
  RegisterLayoutControls(factory);
  factory.Register(kComponentButton, [] { return std::make_unique<CISButton>(); });
  factory.Register(kComponentCompositeButton,
                   [] { return std::make_unique<CISCompositeButton>(); });
  factory.RegisterLegacy(
      CISButton::kLegacyType,
      [](const RecordBuffer& buffer, int32_t offset) -> std::unique_ptr<CISComponent> {
        int32_t which = -1;
        if (!buffer.ReadI32(int64_t{offset} + CISButton::kLegacyCompositeAt, which)) return nullptr;
        if (which == 0) return std::make_unique<CISButton>();
        if (which == 1) return std::make_unique<CISCompositeButton>();
        return nullptr;
      });
  factory.Register(kComponentEditableTextField,
                   [] { return std::make_unique<CISEditableTextField>(); });
  factory.Register(kComponentTextLine, [] { return std::make_unique<CISTextLine>(); });
  factory.Register(kComponentTooltip, [] { return std::make_unique<CISTooltip>(); });
  for (int32_t legacy = CISTooltip::kLegacyTypeFirst; legacy <= CISTooltip::kLegacyTypeLast;
       ++legacy)
    factory.RegisterLegacy(legacy,
                           [](const RecordBuffer&, int32_t) -> std::unique_ptr<CISComponent> {
                             return std::make_unique<CISTooltip>();
                           });
  factory.Register(kComponentScrollbar, [] { return std::make_unique<CISScrollbar>(); });
  factory.Register(kComponentSlider, [] { return std::make_unique<CISSlider>(); });
  factory.RegisterLegacy(CISSlider::kLegacyType, [](const RecordBuffer&, int32_t) {
    return std::unique_ptr<CISComponent>(std::make_unique<CISSlider>());
  });
  // A scrollbar has no legacy layout: the one made here refuses the record.
  factory.RegisterLegacy(CISScrollbar::kLegacyType, [](const RecordBuffer&, int32_t) {
    return std::unique_ptr<CISComponent>(std::make_unique<CISScrollbar>());
  });
}

const ComponentFactory& ControlFactory() {
  static const ComponentFactory factory = [] {
    ComponentFactory f;
    RegisterControls(f);
    return f;
  }();
  return factory;
}

}  // namespace kv
