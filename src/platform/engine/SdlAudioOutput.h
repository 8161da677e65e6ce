// SdlAudioOutput: one SDL2 audio device playing interleaved stereo floats.
// The device pulls its samples through a fill function on SDL's audio
// thread. SDL's audio subsystem is shared by every output of the process
// and started and stopped with the first and last of them. Engine-internal.
#pragma once

#include <cstdint>

namespace kv {

class SdlAudioOutput {
 public:
  // Writes `floats` floats (interleaved stereo) into `out`; SDL's thread.
  using FillFunction = void (*)(void* user, float* out, int floats);

  SdlAudioOutput() = default;
  ~SdlAudioOutput() { Close(); }
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Opens a paused device near `rate` (clamped to 8..192 kHz). False when
  // there is no audio device; nothing is then open.
  bool Open(int32_t rate, FillFunction fill, void* user);
  // Stops the device, waiting for a fill that runs.
  void Close();
  bool IsOpen() const { return device_ != 0; }
  int32_t Rate() const { return rate_; }  // the rate the device plays at
  // Pauses or resumes the device's pulls; nothing without a device.
  void SetPaused(bool paused);

 private:
  static void Callback(void* self, uint8_t* stream, int len);

  uint32_t device_ = 0;
  int32_t rate_ = 0;
  FillFunction fill_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace kv
