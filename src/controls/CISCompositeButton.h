// A composite button (type 9): a button whose commands are regions side by
// side or apart, each with its own states, as on a direction pad. Adding a
// command appends it and removes none; everything else is the button's.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISButton.h"

namespace kv {

class CISCompositeButton : public CISButton {
 public:
  explicit CISCompositeButton(CISComponent* parent = nullptr);
  std::unique_ptr<CISComponent> CreateInstance() const override;
  bool AddCommand(CISCommand* command) override;  // appends; removes nothing
  using CISButton::AddCommand;
};

}  // namespace kv
