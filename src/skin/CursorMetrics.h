// The height of the system's mouse cursor, which the skin adds below the
// pointer when it places a tooltip. The window layer answers the query once
// it exists (SetCursorMetrics at start-up); until then, and whenever no
// answer is installed, the system default of 32 pixels is used.
//
//   class SdlCursorMetrics : public kv::CursorMetrics { ... };
//   static SdlCursorMetrics metrics;
//   kv::SetCursorMetrics(&metrics);     // main thread, before the first frame
#pragma once

#include <cstdint>

namespace kv {

class CursorMetrics {
 public:
  virtual ~CursorMetrics() = default;
  virtual int32_t CursorHeight() const = 0;  // pixels
};

inline constexpr int32_t kDefaultCursorHeight = 32;

// Borrowed; null returns to the default. Main thread.
void SetCursorMetrics(const CursorMetrics* metrics);
// The installed answer, or kDefaultCursorHeight.
int32_t SystemCursorHeight();

}  // namespace kv
