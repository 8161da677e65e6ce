#include "video/CISampleGrabberCallback.h"

namespace kv {

EngineResult CISampleGrabberCallback::QueryInterface(InterfaceId id, void** out) {
  if (out == nullptr) return EngineResult::NullPointer;
  *out = nullptr;
  if (id != InterfaceId::Object && id != InterfaceId::SampleGrabberCallback)
    return EngineResult::NoInterface;
  AddRef();
  *out = static_cast<SampleGrabberCallback*>(this);
  return EngineResult::Ok;
}

uint32_t CISampleGrabberCallback::AddRef() {
  return RefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CISampleGrabberCallback::Release() {
  const uint32_t n = RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

EngineResult CISampleGrabberCallback::SampleCB(double time, const MediaSample* sample) {
  if (SampleFunction) SampleFunction(time, sample, SampleData);
  return EngineResult::Ok;
}

EngineResult CISampleGrabberCallback::BufferCB(double time, const uint8_t* buffer, int32_t length) {
  if (BufferFunction) BufferFunction(time, buffer, length, BufferData);
  return EngineResult::Ok;
}

}  // namespace kv
