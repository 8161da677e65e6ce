#include "skin/CBrindleSkin.h"

#include <memory>

namespace kv {

std::unique_ptr<CISComponent> CBrindleSkin::CreateInstance() const {
  auto skin = std::make_unique<CBrindleSkin>(nullptr, BackgroundKind);
  skin->SetFactory(Factory);
  return skin;
}

}  // namespace kv
