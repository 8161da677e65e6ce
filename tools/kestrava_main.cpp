// kestrava: the player. Started in a folder holding imedia.zip, it plays the
// package in its borderless skinned window until the user closes it.
#include "app/CKestravaApp.h"
#include "platform/sys/Sanitizers.h"
#include "tools/Inspector.h"

// The OpenGL driver's generated code defeats the leak checker at exit; under
// the address sanitizer the player is checked for memory errors only.
#if defined(KV_LEAK_CHECKED)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main() {
  kv::CKestravaApp app;
  // A package that does not load is explained by the inspector's first problem.
  app.SetDiagnosis([](const uint8_t* data, size_t size) {
    const kv::inspect::Report report = kv::inspect::InspectPackage(data, size);
    return report.problems.empty() ? std::string() : report.problems.front();
  });
  app.InitInstance();
  return app.ExitInstance();
}
