// Names the calling thread as tools show it (top -H, perf, gdb, the
// kernel's /proc/self/task/N/comm): at most 15 characters are kept.
#pragma once

namespace kv {

void SetThreadName(const char* name);

}  // namespace kv
