// CISampleGrabberCallback: receives the engine's sample-grabber calls and
// forwards them to plain functions. Reference counted (starts at 1);
// QueryInterface answers the SampleGrabberCallback role and the object
// itself. Its targets are fixed before it is registered with a grabber and
// then only read, on the engine's decode thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/engine/SampleGrabberCallback.h"

namespace kv {

class CISampleGrabberCallback : public SampleGrabberCallback {
 public:
  using SampleTarget = void (*)(double time, const MediaSample* sample, void* data);
  using BufferTarget = void (*)(double time, const uint8_t* buffer, int32_t length, void* data);

  CISampleGrabberCallback() = default;
  CISampleGrabberCallback(SampleTarget sample, void* sampleData, BufferTarget buffer = nullptr,
                          void* bufferData = nullptr)
      : SampleFunction(sample),
        SampleData(sampleData),
        BufferFunction(buffer),
        BufferData(bufferData) {}
  CISampleGrabberCallback(const CISampleGrabberCallback&) = delete;
  CISampleGrabberCallback& operator=(const CISampleGrabberCallback&) = delete;

  EngineResult QueryInterface(InterfaceId id, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // Call the target if set; always Ok.
  EngineResult SampleCB(double time, const MediaSample* sample) override;
  EngineResult BufferCB(double time, const uint8_t* buffer, int32_t length) override;

 protected:
  ~CISampleGrabberCallback() override = default;

 private:
  SampleTarget SampleFunction = nullptr;
  void* SampleData = nullptr;
  BufferTarget BufferFunction = nullptr;
  void* BufferData = nullptr;
  std::atomic<uint32_t> RefCount{1};
};

}  // namespace kv
