// The demuxer's packet queues (one for video, one for audio): packets in
// stream order, each tagged with the seek serial it was read under, and the
// bytes and time they hold (the demuxer stops reading once it is far enough
// ahead). Not locked: the playback graph guards its queues with its own
// lock. Engine-internal.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <utility>

#include "platform/engine/FfmpegHandles.h"

namespace kv {

struct PacketEntry {
  PacketPtr packet;  // null: end of stream
  int serial = 0;
};

struct PacketQueue {
  std::deque<PacketEntry> entries;
  int64_t bytes = 0;
  int64_t duration = 0;  // of the packets that tell theirs, in the stream's time base

  // A packet's duration as counted: a file's own figure, so bounded (no
  // sum of them can overflow).
  static int64_t Counted(const AVPacket& packet) {
    return std::clamp<int64_t>(packet.duration, 0, INT32_MAX);
  }

  void Push(PacketEntry e) {
    if (e.packet) {
      bytes += e.packet->size;
      duration += Counted(*e.packet);
    }
    entries.push_back(std::move(e));
  }
  // The front entry; the queue must not be empty.
  PacketEntry Pop() {
    PacketEntry e = std::move(entries.front());
    entries.pop_front();
    if (e.packet) {
      bytes -= e.packet->size;
      duration -= Counted(*e.packet);
    }
    return e;
  }
  void Flush() {
    entries.clear();  // the handles free the packets
    bytes = 0;
    duration = 0;
  }
};

}  // namespace kv
