#include "controls/ControlFactory.h"

#include "controls/CISButton.h"
#include "controls/CISEditableTextField.h"
#include "controls/CISTextLine.h"
#include "controls/CISTooltip.h"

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
  factory.Register(kComponentEditableTextField,
                   [] { return std::make_unique<CISEditableTextField>(); });
  factory.Register(kComponentTextLine, [] { return std::make_unique<CISTextLine>(); });
  factory.Register(kComponentTooltip, [] { return std::make_unique<CISTooltip>(); });
  for (int32_t legacy = CISTooltip::kLegacyTypeFirst; legacy <= CISTooltip::kLegacyTypeLast;
       ++legacy)
    factory.RegisterLegacy(legacy, [](const RecordBuffer&, int32_t) -> std::unique_ptr<CISComponent> {
      return std::make_unique<CISTooltip>();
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
