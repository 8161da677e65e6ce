#include "controls/CISCompositeButton.h"

#include <memory>

namespace kv {

CISCompositeButton::CISCompositeButton(CISComponent* parent)
    : CISButton(parent, kComponentCompositeButton) {}

std::unique_ptr<CISComponent> CISCompositeButton::CreateInstance() const {
  return std::make_unique<CISCompositeButton>();
}

bool CISCompositeButton::AddCommand(CISCommand* command) { return AddCommandEx(command, 0); }

}  // namespace kv
