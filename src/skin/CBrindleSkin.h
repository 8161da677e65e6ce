// The skin the package root makes when it has no skin factory: a skin with
// nothing of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "skin/CISSkin.h"

namespace kv {

class CBrindleSkin : public CISSkin {
 public:
  explicit CBrindleSkin(CISComponent* parent = nullptr, int32_t backgroundKind = kBackgroundFixed)
      : CISSkin(parent, backgroundKind) {}
  std::unique_ptr<CISComponent> CreateInstance() const override;
};

}  // namespace kv
