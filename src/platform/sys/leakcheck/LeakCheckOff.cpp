// Linked into the few programs that open a window or a windowed OpenGL
// context: there the system's OpenGL driver compiles and runs code of its own
// (the software rasteriser's generated code), which the address sanitizer's
// leak checker cannot walk at exit and sometimes crashes on. Those programs
// are checked for memory errors only; the same drawing code is leak-checked
// through the headless device in the graphics tests. Nothing in other builds.
#include "platform/sys/Sanitizers.h"

#if defined(KV_LEAK_CHECKED)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
