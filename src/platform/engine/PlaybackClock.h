// The playback clock: the system clock from a base time, running or held.
// While sound plays the graph steers it toward the audio position (Set), and
// on Run and after a seek it may wait for the audio device's first samples
// (AwaitAudio, then Start from the audio side or after a time-out). Not
// locked: the playback graph guards it with its own lock. Engine-internal.
#pragma once

#include <chrono>

#include "platform/engine/EngineTypes.h"

namespace kv {

// The steady clock in engine time (100 ns).
inline MediaTime WallNow() {
  return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class PlaybackClock {
 public:
  // The clock's time: the base, plus the wall time since the anchor when running.
  MediaTime Now() const { return running_ ? base_ + (WallNow() - anchor_) : base_; }
  MediaTime Base() const { return base_; }
  bool Running() const { return running_; }
  bool AwaitsAudio() const { return awaitsAudio_; }
  MediaTime AwaitingSince() const { return awaitSince_; }

  // Moves the clock to `t` (running or held as it was).
  void Set(MediaTime t) {
    base_ = t;
    anchor_ = WallNow();
  }
  // Runs from `t` and stops waiting for sound.
  void Start(MediaTime t) {
    Set(t);
    running_ = true;
    awaitsAudio_ = false;
  }
  // Runs on from where it stands.
  void Resume() {
    Set(Now());
    running_ = true;
  }
  // Stops where it stands and stops waiting for sound.
  void Hold() {
    base_ = Now();
    running_ = false;
    awaitsAudio_ = false;
  }
  // Stops where it stands until the sound starts (Start).
  void AwaitAudio() {
    base_ = Now();
    running_ = false;
    awaitsAudio_ = true;
    awaitSince_ = WallNow();
  }

 private:
  MediaTime base_ = 0;
  MediaTime anchor_ = 0;
  bool running_ = false;
  bool awaitsAudio_ = false;
  MediaTime awaitSince_ = 0;
};

}  // namespace kv
