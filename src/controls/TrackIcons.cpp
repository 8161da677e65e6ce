#include "controls/TrackIcons.h"

#include <algorithm>
#include <cmath>

#include "imaging/CISIcon.h"

namespace kv {

bool TrackIcons::SetList(const CISIconList* list) {
  if (!list) return false;
  if (list == List.get()) return true;
  auto copy = std::make_unique<CISIconList>();
  if (!copy->CopyIconListFrom(list)) return false;
  List = std::move(copy);
  return true;
}

bool TrackIcons::SetStateIcon(int32_t state, int32_t iconId) {
  if (state < 0 || state > 3 || !FindIconById(iconId)) return false;
  Ids[state] = iconId;
  return true;
}

int32_t TrackIcons::GetStateIconId(int32_t state) const {
  return state >= 0 && state <= 3 ? Ids[state] : -1;
}

CISIcon* TrackIcons::GetStateIcon(int32_t state) const {
  if (state < 0 || state > 3) return nullptr;
  return FindIconById(Ids[state]);
}

CISImage* TrackIcons::GetStateImage(int32_t state) const {
  const CISIcon* icon = GetStateIcon(state);
  return icon ? icon->GetIconImage() : nullptr;
}

int32_t TrackIcons::CountIconUses(const CISIcon* icon) const {
  if (!icon) return 0;
  const int32_t id = icon->GetIconId();
  return static_cast<int32_t>(std::count(std::begin(Ids), std::end(Ids), id));
}

int32_t TrackIcons::CountIconUsesAt(int32_t index) const { return CountIconUses(GetIconAt(index)); }

int32_t TrackIcons::GetIconCount() const { return List ? List->GetCount() : 0; }
CISIcon* TrackIcons::GetIconAt(int32_t index) const { return List ? List->GetAt(index) : nullptr; }
bool TrackIcons::AddImage(const CISImage* image, int32_t* outIconId) {
  if (!List) {
    if (outIconId) *outIconId = -1;
    return false;
  }
  return List->AddImage(image, outIconId);
}
bool TrackIcons::AddIcon(CISIcon* icon) { return List && List->AddIcon(icon); }
bool TrackIcons::RemoveIcon(CISIcon* icon) { return List && List->RemoveIcon(icon); }
void TrackIcons::RemoveAllIcons() {
  if (List) List->RemoveAll();
}
bool TrackIcons::ContainsIcon(const CISIcon* icon) const {
  return List && List->ContainsIcon(icon);
}
CISIcon* TrackIcons::FindIconById(int32_t id) const {
  return List ? List->FindIconById(id) : nullptr;
}
int32_t TrackIcons::GetLastIconId() const { return List ? List->GetLastIconId() : -1; }

namespace range {

int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);  // truncates towards zero
}

std::optional<int32_t> MapAlongTrack(int64_t distance, int64_t track, int32_t minimum,
                                     int32_t maximum, int32_t base) {
  if (track <= 0) return std::nullopt;
  const double span = static_cast<double>(int64_t{maximum} - minimum);
  const double step = std::trunc(static_cast<double>(distance) / static_cast<double>(track) * span);
  return Saturate(step + static_cast<double>(base));
}

int32_t ThumbOffset(int32_t value, int32_t minimum, int32_t maximum, int64_t track) {
  if (track <= 0) return 0;
  const int64_t range = std::max<int64_t>(int64_t{maximum} - minimum, 1);
  const double offset = static_cast<double>(int64_t{value} - minimum) / static_cast<double>(range) *
                        static_cast<double>(track);
  return Saturate(std::clamp(offset, 0.0, static_cast<double>(track)));
}

}  // namespace range

}  // namespace kv
