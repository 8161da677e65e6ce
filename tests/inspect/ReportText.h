// Small readers of the inspector's output shared by its tests.
#pragma once

#include <string>

#include "inspect/Inspector.h"

namespace kv::test {

// Whether `text` holds `part`.
inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every problem of a report, a line each.
inline std::string AllProblems(const inspect::Report& report) {
  std::string all;
  for (const auto& p : report.problems) all += p + "\n";
  return all;
}

}  // namespace kv::test
