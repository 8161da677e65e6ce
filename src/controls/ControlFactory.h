// Registration of the controls with a component factory. The skin library
// registers every control with the process-wide default factory at
// start-up; tests and tools use a factory of their own.
//
//   ComponentFactory factory;
//   RegisterControls(factory);   // 1..6 layout classes, 8, 9 buttons, 10 scrollbar,
//                                // 11 slider, 12 text field, 14 text line, 15 tooltip;
//                                // legacy 4, 6, 8, 26, 27, 42..44
#pragma once

#include "components/ComponentFactory.h"

namespace kv {

// Adds the layout classes: type 1 CISContainer, 2 CISPartition, 3
// CISPartitionStrip, 4 CISBackground, 5 CISFixedSizeBackground, 6
// CISResizableBackground, and legacy types 26 and 27 (the word at +36:
// nonzero resizable, else fixed-size). RegisterControls calls it.
void RegisterLayoutControls(ComponentFactory& factory);

// Adds the control classes built so far: type 8 CISButton, type 9
// CISCompositeButton, type 10 CISScrollbar, type 11 CISSlider, type 12
// CISEditableTextField (it has no record, so a kind-12 record still loads
// nothing), type 14 CISTextLine, type 15 CISTooltip; legacy type 4 (the word
// at +36: 0 plain, 1 composite; any other value is refused), legacy type 6 (a
// slider), legacy type 8 (a scrollbar, which refuses every legacy record, so
// such a child is dropped) and legacy types 42 to 44 (a tooltip).
void RegisterControls(ComponentFactory& factory);

// A factory that knows the component library's classes and the controls
// (made once; main thread).
const ComponentFactory& ControlFactory();

}  // namespace kv
