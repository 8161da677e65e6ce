#include "platform/window/PointerHiding.h"

#include <algorithm>

namespace kv {

void PointerHiding::SetFullScreen(bool on, Clock::time_point now) {
  fullScreen_ = on;
  lastActivity_ = now;
}

void PointerHiding::OnPointerActivity(Clock::time_point now) {
  lastActivity_ = std::max(lastActivity_, now);
}

bool PointerHiding::Hidden(Clock::time_point now) const {
  return fullScreen_ && now - lastActivity_ >= kIdle;
}

int32_t PointerHiding::MsUntilHidden(Clock::time_point now) const {
  if (!fullScreen_ || Hidden(now)) return -1;
  const auto left = lastActivity_ + kIdle - now;
  return static_cast<int32_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace kv
