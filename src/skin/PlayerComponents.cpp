#include "skin/PlayerComponents.h"

#include "controls/ControlFactory.h"

namespace kv {

ComponentFactory& PlayerComponentFactory() {
  static bool registered = false;
  ComponentFactory& factory = ComponentFactory::Default();
  if (!registered) {
    RegisterControls(factory);
    registered = true;
  }
  return factory;
}

}  // namespace kv
