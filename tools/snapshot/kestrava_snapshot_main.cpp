// kestrava-snapshot: the player's window for a package, drawn without a
// display into a PNG (see tools/snapshot/Snapshot.h and the usage text).
#include <string>
#include <vector>

#include "tools/snapshot/Snapshot.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kv::snapshot::RunTool(args);
}
