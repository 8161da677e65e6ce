#include "skin/CursorMetrics.h"

namespace kv {

namespace {
const CursorMetrics* g_metrics = nullptr;
}  // namespace

void SetCursorMetrics(const CursorMetrics* metrics) { g_metrics = metrics; }

int32_t SystemCursorHeight() {
  return g_metrics ? g_metrics->CursorHeight() : kDefaultCursorHeight;
}

}  // namespace kv
