// TrackIcons: the track picture of a range control (slider, scrollbar): an
// owned icon list and the icon id shown for each of the control's four
// visual states (0 normal, 1 rollover, 2 pressed, 3 disabled). An id is
// stored only when the list holds an icon with it.
//
// Also the arithmetic that both range controls share: the value rule (raise
// to the minimum, then lower to the maximum, so the maximum wins for an
// inverted range) and the mapping of a pointer distance along a track onto
// the range, which never divides by a track without travel and never
// overflows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/CISIconList.h"

namespace kv {

class CISImage;

class TrackIcons {
 public:
  TrackIcons() : List(std::make_unique<CISIconList>()) {}

  // Null: false; the list held: true; otherwise a copy replaces the list
  // (false, list unchanged, when the copy fails).
  bool SetList(const CISIconList* list);
  CISIconList* GetList() const { return List.get(); }

  // States 0..3; false for other states or an id the list does not hold.
  bool SetStateIcon(int32_t state, int32_t iconId);
  int32_t GetStateIconId(int32_t state) const;  // -1 for other states
  CISIcon* GetStateIcon(int32_t state) const;   // null without such an icon
  CISImage* GetStateImage(int32_t state) const;
  int32_t CountIconUses(const CISIcon* icon) const;  // 0..4; 0 for null
  int32_t CountIconUsesAt(int32_t index) const;

  // Forwarded to the list; 0, null, false or -1 without one.
  int32_t GetIconCount() const;
  CISIcon* GetIconAt(int32_t index) const;
  bool AddImage(const CISImage* image, int32_t* outIconId);
  bool AddIcon(CISIcon* icon);
  bool RemoveIcon(CISIcon* icon);
  void RemoveAllIcons();
  bool ContainsIcon(const CISIcon* icon) const;
  CISIcon* FindIconById(int32_t id) const;
  int32_t GetLastIconId() const;

  std::unique_ptr<CISIconList> List;  // may be null after a release
  int32_t Ids[4] = {-1, -1, -1, -1};  // normal, rollover, pressed, disabled
};

namespace range {

// max(v, minimum), then min(that, maximum).
inline int32_t Clamp(int32_t v, int32_t minimum, int32_t maximum) {
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  return v;
}

// -v, saturating (the negation of the lowest int32 is the highest).
inline int32_t Negate(int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }

// A double truncated towards zero into the int32 range (saturating; NaN
// gives 0).
int32_t Saturate(double v);

// trunc(distance / track x (maximum - minimum)) + base, formed in floating
// point and saturated to int32. No value for a track without travel
// (track <= 0): the caller keeps its value and reports nothing.
std::optional<int32_t> MapAlongTrack(int64_t distance, int64_t track, int32_t minimum,
                                     int32_t maximum, int32_t base);

// The thumb's offset along its track for a value: trunc((value - minimum) /
// max(maximum - minimum, 1) x track), held inside 0..track (a track without
// travel gives 0) and saturated to int32. The track is 64 bits wide: a
// control's length less its thumb's, both raw record words, may not fit 32.
int32_t ThumbOffset(int32_t value, int32_t minimum, int32_t maximum, int64_t track);

}  // namespace range

}  // namespace kv
