// What the fuzz targets share: a headless device made once, the setting
// that keeps declared pictures small, driving a loaded component as a user
// would, and the round trip every family target checks: what loads is saved,
// the saved bytes load again, and saving that gives the same bytes. A
// difference is a finding (the process aborts with the two sizes and the
// first differing offset).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/CISComponent.h"
#include "model/CISMemoryFile.h"
#include "model/RecordBuffer.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/ImageFile.h"

namespace kv::fuzz {

// Pictures may declare at most this many pixels under fuzzing (a 256 x 256
// picture): a run is not spent decoding one large picture, which teaches the
// fuzzer nothing a small one does not.
inline constexpr int64_t kFuzzPixelLimit = int64_t{1} << 16;

// Called first by every target.
inline void Setup() {
  static const bool done = [] {
    ImageFile::SetPixelLimit(kFuzzPixelLimit);
    return true;
  }();
  (void)done;
}

// Made once; null when this machine has none (loads that need one are then
// refused at the picture).
inline GraphicsDevice* Device() {
  static std::unique_ptr<GraphicsDevice> device = GraphicsDevice::CreateHeadless(8, 8);
  return device.get();
}

// The bytes a save writes, through one scratch file kept for the process
// (a fresh memory file would allocate 1 MiB per save). The part written is
// zeroed again afterwards, so that every save starts from zeros.
template <typename SaveFn>
std::vector<uint8_t> Saved(SaveFn save) {
  static CISMemoryFile file;
  file.Seek(0, 0);
  const int32_t end = save(file);
  std::vector<uint8_t> out;
  const int32_t written = std::max(end, file.Tell());
  if (end > 0) out.assign(file.GetBuffer(), file.GetBuffer() + end);
  if (written > 0) std::memset(file.GetBuffer(), 0, static_cast<size_t>(written));
  return out;
}

[[noreturn]] inline void Finding(const char* what, const std::vector<uint8_t>& first,
                                 const std::vector<uint8_t>& second) {
  size_t at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  std::fprintf(stderr, "FINDING: %s (first save %zu bytes, second %zu, first difference at %zu)\n",
               what, first.size(), second.size(), at);
  // KV_FUZZ_DUMP=PREFIX keeps both saves (PREFIX.first, PREFIX.second) for
  // kestrava-inspect.
  if (const char* prefix = std::getenv("KV_FUZZ_DUMP")) {
    for (const auto& [suffix, bytes] :
         {std::pair{".first", &first}, std::pair{".second", &second}}) {
      if (std::FILE* out = std::fopen((std::string(prefix) + suffix).c_str(), "wb")) {
        std::fwrite(bytes->data(), 1, bytes->size(), out);
        std::fclose(out);
      }
    }
  }
  std::abort();
}

// The round trip: `saved` (a save of what was loaded) loads into `fresh()`
// with `load`, and saving that gives the same bytes. An empty save (the
// object refuses to save what it holds) is no round trip.
template <typename Make, typename Load, typename Save>
void CheckRoundTrip(const char* what, const std::vector<uint8_t>& saved, Make fresh, Load load,
                    Save save) {
  if (saved.empty()) return;
  auto again = fresh();
  const RecordBuffer buffer(saved.data(), saved.size());
  if (!load(*again, buffer)) Finding(what, saved, {});
  const std::vector<uint8_t> second = Saved([&](CISMemoryFile& f) { return save(*again, f); });
  if (second != saved) Finding(what, saved, second);
}

// The round trip of a record whose Save and Load take the usual arguments
// (file, offset, context, directory; buffer, offset, device).
template <typename T>
void RoundTrip(const char* what, const T& loaded, GraphicsDevice* device = nullptr) {
  const auto saved = Saved([&](CISMemoryFile& f) { return loaded.Save(&f, 0, nullptr, nullptr); });
  CheckRoundTrip(
      what, saved, [] { return std::make_unique<T>(); },
      [device](T& t, const RecordBuffer& b) { return t.Load(b, 0, device); },
      [](const T& t, CISMemoryFile& f) { return t.Save(&f, 0, nullptr, nullptr); });
}

// A loaded component is driven through a move, a press, a drag across and
// a release, animated and drawn without a device.
inline void Drive(CISComponent& c) {
  CISComponent::ResetInputState();
  const ComponentRect r = c.Placement();
  // Points near the placement, held in the int range (a record may place a
  // component anywhere).
  const auto at = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const int32_t x1 = at(int64_t{r.X} + 1), y1 = at(int64_t{r.Y} + 1);
  c.OnMouseMove(x1, y1, 0);
  c.OnMouseDown(x1, y1, 1);
  c.OnMouseUp(x1, y1, 0);
  c.OnMouseDown(at(int64_t{r.X} + r.Width / 2), at(int64_t{r.Y} + r.Height / 2), 1);
  c.OnMouseMove(at(int64_t{r.X} + r.Width), at(int64_t{r.Y} + r.Height), 0);
  c.Animate();
  const int32_t x0 = at(int64_t{r.X} - 1), y0 = at(int64_t{r.Y} - 1);
  c.OnMouseUp(x0, y0, 0);
  c.OnMouseMove(x0, y0, 0);
  c.Render(nullptr, 0, 0, 0xFFFFFFFF);
  CISComponent::ResetInputState();
}

// An offset the input names in its last four bytes (a second place to load
// from), or -1.
inline int32_t NamedOffset(const RecordBuffer& buffer, size_t size) {
  int32_t second = -1;
  if (size < 8 || !buffer.ReadI32(static_cast<int64_t>(size) - 4, second)) return -1;
  return second;
}

}  // namespace kv::fuzz
