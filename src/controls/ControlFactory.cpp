#include "controls/ControlFactory.h"

#include "controls/CISButton.h"
#include "controls/CISScrollbar.h"
#include "controls/CISSlider.h"

namespace kv {

void RegisterControls(ComponentFactory& factory) {
  factory.Register(kComponentButton, [] { return std::make_unique<CISButton>(); });
  factory.Register(kComponentCompositeButton,
                   [] { return std::make_unique<CISCompositeButton>(); });
  factory.RegisterLegacy(CISButton::kLegacyType,
                         [](const RecordBuffer& buffer, int32_t offset)
                             -> std::unique_ptr<CISComponent> {
                           int32_t which = -1;
                           if (!buffer.ReadI32(int64_t{offset} + CISButton::kLegacyCompositeAt,
                                               which))
                             return nullptr;
                           if (which == 0) return std::make_unique<CISButton>();
                           if (which == 1) return std::make_unique<CISCompositeButton>();
                           return nullptr;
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
