#include "platform/sys/StoredFileNames.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace kv {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

bool Exists(const std::filesystem::path& p) {
  std::error_code error;
  return std::filesystem::exists(p, error);
}

// The entry of `folder` named `name` but for case, or an empty path.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder,
                                       const std::string& name) {
  std::error_code error;
  std::vector<std::string> matches;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
       !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, name)) matches.push_back(entry);
  }
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end());
  return folder / matches.front();
}

}  // namespace

std::string ResolveStoredFileName(const std::string& stored) {
  if (stored.empty() || Exists(stored)) return stored;
  std::string slashed = stored;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (Exists(slashed)) return slashed;

  const std::filesystem::path wanted(slashed);
  std::filesystem::path found = wanted.root_path();
  for (const std::filesystem::path& part : wanted.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == "..") {
      found /= part;
      continue;
    }
    if (Exists(found / part)) {
      found /= part;
      continue;
    }
    const std::filesystem::path match = FindIgnoringCase(found, name);
    if (match.empty()) return slashed;
    found = match;
  }
  return found.string();
}

}  // namespace kv
