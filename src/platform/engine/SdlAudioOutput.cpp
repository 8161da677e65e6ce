#include "platform/engine/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

namespace kv {

namespace {

// SDL's audio subsystem is shared by every output of the process.
std::mutex g_sdlAudioMutex;
int g_sdlAudioUsers = 0;

bool AcquireSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdlAudioMutex);
  if (g_sdlAudioUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  ++g_sdlAudioUsers;
  return true;
}

void ReleaseSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdlAudioMutex);
  if (g_sdlAudioUsers > 0 && --g_sdlAudioUsers == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

bool SdlAudioOutput::Open(int32_t rate, FillFunction fill, void* user) {
  Close();
  if (fill == nullptr || !AcquireSdlAudio()) return false;
  fill_ = fill;
  user_ = user;
  SDL_AudioSpec want{};
  want.freq = std::clamp(rate, 8000, 192000);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    ReleaseSdlAudio();
    return false;
  }
  rate_ = have.freq;
  return true;
}

void SdlAudioOutput::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
  ReleaseSdlAudio();
}

void SdlAudioOutput::SetPaused(bool paused) {
  if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int len) {
  auto* out = static_cast<SdlAudioOutput*>(self);
  out->fill_(out->user_, reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

}  // namespace kv
