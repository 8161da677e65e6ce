// kestrava [PATH] [OPTIONS]: the player. Without PATH, started in a folder
// holding imedia.zip, it plays that package; PATH names a package (any
// name), a folder holding one, or a video file. It plays in its borderless
// skinned window until the user closes it. --help and --version print and
// end with 0; a usage error prints the usage on stderr and ends with 2.
#include <cstdio>
#include <string>

#include "app/CKestravaApp.h"
#include "app/PlayerOptions.h"
#include "inspect/Inspector.h"

#ifndef KV_VERSION
#define KV_VERSION "0"
#endif

int main(int argc, char** argv) {
  kv::PlayerOptions options;
  std::string error;
  switch (kv::ParsePlayerArguments(argc, argv, options, &error)) {
    case kv::ParseOutcome::Help:
      std::fputs(kv::PlayerUsage(), stdout);
      return 0;
    case kv::ParseOutcome::Version:
      std::printf("kestrava %s\n", KV_VERSION);
      return 0;
    case kv::ParseOutcome::Usage:
      std::fprintf(stderr, "kestrava: %s\n%s", error.c_str(), kv::PlayerUsage());
      return 2;
    case kv::ParseOutcome::Play:
      break;
  }
  kv::CKestravaApp app;
  app.SetOptions(options);
  // A package that does not load is explained by the inspector's first problem.
  app.SetDiagnosis([](const uint8_t* data, size_t size) {
    const kv::inspect::Report report = kv::inspect::InspectPackage(data, size);
    return report.problems.empty() ? std::string() : report.problems.front();
  });
  app.InitInstance();
  return app.ExitInstance();
}
