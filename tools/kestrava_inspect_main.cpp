// kestrava-inspect PACKAGE [--json]: prints a package's record tree.
// Exit code 0 when the walk found no problem, 1 when it did, 2 for usage or
// an unreadable file.
#include <cstdio>
#include <cstring>
#include <string>

#include "model/CISIOFile.h"
#include "model/FileData.h"
#include "tools/Inspector.h"

int main(int argc, char** argv) {
  const char* path = nullptr;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: kestrava-inspect PACKAGE [--json]\n");
    return 2;
  }
  int32_t size = 0;
  const std::u16string wide = kv::Utf8ToUtf16(path);
  auto data = kv::ReadWholeFile(wide.c_str(), &size);
  if (!data) {
    std::fprintf(stderr, "kestrava-inspect: cannot read %s (missing, empty or unreadable)\n", path);
    return 2;
  }
  const kv::inspect::Report report = kv::inspect::InspectPackage(data.get(), static_cast<size_t>(size));
  const std::string text = json ? kv::inspect::FormatJson(report) : kv::inspect::FormatTree(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  for (const auto& p : report.problems) std::fprintf(stderr, "kestrava-inspect: %s\n", p.c_str());
  return report.problems.empty() ? 0 : 1;
}
