#include "components/ComponentFactory.h"

#include "components/CISCommand.h"
#include "components/CISComponent.h"

namespace kv {

ComponentFactory::ComponentFactory() {
  Register(kComponentBase, [] { return std::make_unique<CISComponent>(); });
  Register(kComponentCommand, [] { return std::make_unique<CISCommand>(); });
}

ComponentFactory::~ComponentFactory() = default;

std::unique_ptr<CISComponent> ComponentFactory::CreateComponent(int32_t type) const {
  auto it = makers_.find(type);
  return it == makers_.end() ? nullptr : it->second();
}

std::unique_ptr<CISComponent> ComponentFactory::CreateLegacyComponent(const RecordBuffer& buffer,
                                                                      int32_t offset) const {
  int32_t legacyType = 0;
  if (!buffer.ReadI32(int64_t{offset} + 4, legacyType)) return nullptr;
  return CreateLegacyComponent(legacyType, buffer, offset);
}

std::unique_ptr<CISComponent> ComponentFactory::CreateLegacyComponent(int32_t legacyType,
                                                                      const RecordBuffer& buffer,
                                                                      int32_t offset) const {
  auto it = legacyMakers_.find(legacyType);
  return it == legacyMakers_.end() ? nullptr : it->second(buffer, offset);
}

bool ComponentFactory::Register(int32_t type, Maker maker) {
  if (type < kComponentBase || type > kComponentTooltip || type == kComponentSkin || !maker)
    return false;
  makers_[type] = std::move(maker);
  return true;
}

bool ComponentFactory::RegisterLegacy(int32_t legacyType, LegacyMaker maker) {
  if (!maker) return false;
  legacyMakers_[legacyType] = std::move(maker);
  return true;
}

ComponentFactory& ComponentFactory::Default() {
  static ComponentFactory factory;
  return factory;
}

}  // namespace kv
