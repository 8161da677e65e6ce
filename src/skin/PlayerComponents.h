// The component factory the player loads skins with: the process-wide
// default factory (ComponentFactory::Default) with every control registered.
// Skins use it unless they are given a factory of their own.
//
//   const ComponentFactory& factory = PlayerComponentFactory();  // registers once
#pragma once

#include "components/ComponentFactory.h"

namespace kv {

// Registers the controls (RegisterControls) with the default factory on
// the first call; later calls only return it. Main thread.
ComponentFactory& PlayerComponentFactory();

}  // namespace kv
