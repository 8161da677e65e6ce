/*
 * Builds a cubic curve from knots, evaluates it and moves it to and from a binary record. New
 * knots first get zeroed arrays from Allocate, then ComputeSecondDerivatives fills the intervals
 * and second derivatives that Evaluate reads, so it has to run after the knots change. CopyFrom
 * and Load skip that solve because they bring all four arrays with them. The savers share
 * BuildRecord, which lays out the whole record in memory for a single write, while Load checks its
 * input before it replaces any array.
 */
#include "media/CSpline.h"

#include <cmath>
#include <cstring>
#include <new>

#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {

// Record field offsets.
using enum CSpline::Field;
constexpr int32_t kArraysAt = 136;  // after the 88-byte header and the 48-byte directory
constexpr int32_t kArrayCount = 4;

// The nothrow form turns a failed allocation into null, which callers test for. The trailing ()
// zeroes the array, and the unused entries 0, n + 1 and n + 2 depend on that.
std::unique_ptr<float[]> NewZeroed(int32_t count) {
  return std::unique_ptr<float[]>(new (std::nothrow) float[static_cast<size_t>(count)]());
}

// Copies in the machine's own byte order, with no alignment needed at the target. The caller must
// ensure that at + 4 lies within out.
void PutI32(std::vector<uint8_t>& out, int32_t at, int32_t v) {
  std::memcpy(out.data() + at, &v, 4);
}
void PutF32(std::vector<uint8_t>& out, int32_t at, float v) { std::memcpy(out.data() + at, &v, 4); }

// True when the n values are finite and strictly increasing.
bool StrictlyIncreasing(const float* xs, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(xs[i])) return false;
    if (i > 0 && !(xs[i] > xs[i - 1])) return false;
  }
  return true;
}

// Whether a record of `size` bytes may be saved at offset (positions stay in
// 32 bits).
bool FitsAt(int32_t offset, int32_t size) {
  // The sum is widened first: offset 2147483600 plus a 424-byte record would overflow in 32 bits.
  return offset >= 0 && int64_t{offset} + size <= INT32_MAX;
}

}  // namespace

CSpline::CSpline() { Reset(); }

bool CSpline::IsValid() const {
  return KnotCount >= kMinKnotCount && KnotX && KnotY && SecondDerivatives && Intervals;
}

bool CSpline::Allocate(int32_t n) {
  if (n <= 4 || n > kMaxKnotCount) return false;
  const int32_t length = n + 3;
  // Locals hold the new arrays until all four exist, so a failure here leaves the old curve
  // intact.
  auto x = NewZeroed(length);
  auto y = NewZeroed(length);
  auto y2 = NewZeroed(length);
  auto h = NewZeroed(length);
  if (!x || !y || !y2 || !h) return false;
  KnotX = std::move(x);
  KnotY = std::move(y);
  SecondDerivatives = std::move(y2);
  Intervals = std::move(h);
  KnotCount = n;
  return true;
}

void CSpline::FreeArrays() {
  KnotX.reset();
  KnotY.reset();
  SecondDerivatives.reset();
  Intervals.reset();
  KnotCount = 0;
}

// If the allocation fails, the spline stays empty and IsValid returns false, though the domain and
// Id already have their defaults.
void CSpline::Reset() {
  DomainMin = 0.0f;
  DomainMax = 1.0f;
  Id = -1;
  FreeArrays();
  if (!Allocate(kDefaultKnotCount)) return;
  for (int32_t k = 1; k <= kDefaultKnotCount; ++k) {
    // Knot 1 gets 0, knot 8 gets 7 / 14 = 0.5 and knot 15 gets 1.
    const float v = static_cast<float>(k - 1) / 14.0f;
    KnotX[k] = v;
    KnotY[k] = v;
  }
  // Needed even for a straight line, because it also fills Intervals, by which Evaluate divides.
  ComputeSecondDerivatives();
}

bool CSpline::SetPoints(const float* xs, const float* ys, int32_t count) {
  if (!xs || !ys || count < kMinKnotCount) return false;
  if (!StrictlyIncreasing(xs, count)) return false;  // equal x would divide by zero
  // The upper limit on count is enforced here, before any old knot is lost.
  if (!Allocate(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    KnotX[i + 1] = xs[i];
    KnotY[i + 1] = ys[i];
  }
  ComputeSecondDerivatives();
  return true;
}

bool CSpline::SetPointsFromList(const std::vector<SplinePoint>* list, double xScale,
                                double yScale) {
  // Written as a negated comparison so that a NaN scale is refused too.
  if (!list || !(xScale > 0.0) || !(yScale > 0.0)) return false;
  if (list->size() < static_cast<size_t>(kMinKnotCount) ||
      list->size() > static_cast<size_t>(kMaxKnotCount))
    return false;
  const auto count = static_cast<int32_t>(list->size());
  std::vector<float> xs(list->size()), ys(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    // Rounding to float can merge neighbours: with scale 1, 16777216 and 16777217 become the same
    // x, and SetPoints then refuses the list.
    xs[i] = static_cast<float>((*list)[i].x / xScale);
    ys[i] = static_cast<float>((*list)[i].y / yScale);
  }
  return SetPoints(xs.data(), ys.data(), count);
}

bool CSpline::CopyFrom(const CSpline* other) {
  if (!other || !other->IsValid()) return false;
  // Must come before Allocate, which would replace the very arrays to be copied with zeroed ones.
  if (other == this) return true;
  const int32_t n = other->KnotCount;
  if (!Allocate(n)) return false;
  const size_t bytes = static_cast<size_t>(n + 3) * sizeof(float);
  std::memcpy(KnotX.get(), other->KnotX.get(), bytes);
  std::memcpy(KnotY.get(), other->KnotY.get(), bytes);
  std::memcpy(SecondDerivatives.get(), other->SecondDerivatives.get(), bytes);
  std::memcpy(Intervals.get(), other->Intervals.get(), bytes);
  DomainMin = other->DomainMin;
  DomainMax = other->DomainMax;
  return true;
}

// Solves one equation per inner knot j: h[j-1] * y2[j-1] + d[j] * y2[j] + h[j] * y2[j+1] = r[j].
// This makes the slopes of adjoining segments agree at the knot. The matrix is tridiagonal, so one
// forward elimination and one backward substitution are enough.
void CSpline::ComputeSecondDerivatives() {
  if (!IsValid()) return;
  const int32_t n = KnotCount;
  auto d = NewZeroed(n + 3);
  auto r = NewZeroed(n + 3);
  if (!d || !r) return;

  using X = long double;  // extended precision; every stored value is float32
  const float* x = KnotX.get();
  const float* y = KnotY.get();
  float* h = Intervals.get();
  float* y2 = SecondDerivatives.get();

  for (int32_t j = 2; j <= n - 1; ++j) d[j] = static_cast<float>(2 * (X{x[j + 1]} - x[j - 1]));
  // The intervals must be complete before the next loop divides by them.
  for (int32_t k = 1; k <= n - 1; ++k) h[k] = static_cast<float>(X{x[k + 1]} - x[k]);
  for (int32_t j = 2; j <= n - 1; ++j)
    r[j] = static_cast<float>(6 * ((X{y[j + 1]} - y[j]) / h[j] - (X{y[j]} - y[j - 1]) / h[j - 1]));
  // Zero curvature at both ends closes the system; y2[n] is also the start value for the backward
  // pass.
  y2[1] = 0.0f;
  y2[n] = 0.0f;
  // Removes the y2[m] term from row m + 1, using the already reduced d[m]. With knots one apart,
  // d[2] = 4 and d[3] becomes 4 - 1 / 4 = 3.75. With increasing knots the diagonal dominates, so
  // no row swaps are needed.
  for (int32_t m = 2; m <= n - 2; ++m) {
    r[m + 1] = static_cast<float>(X{r[m + 1]} - X{r[m]} * h[m] / d[m]);
    d[m + 1] = static_cast<float>(X{d[m + 1]} - X{h[m]} * h[m] / d[m]);
  }
  // Runs downward because each value needs its right neighbour.
  for (int32_t k = n - 1; k >= 2; --k)
    y2[k] = static_cast<float>((X{r[k]} - X{h[k]} * y2[k + 1]) / d[k]);
}

float CSpline::Evaluate(float x) const {
  if (!IsValid() || std::isnan(x) || x < DomainMin || x > DomainMax) return 0.0f;
  const int32_t n = KnotCount;
  const float* kx = KnotX.get();
  const float* ky = KnotY.get();
  const float* y2 = SecondDerivatives.get();
  const float* h = Intervals.get();

  // Finds the segment k..k+1 by linear search. An x equal to an inner knot falls in the segment on
  // its left: 0.5 on the default curve stops at k = 7 with t = 1. Stopping at n - 1 keeps k + 1 a
  // real knot, so an x in the domain but beyond the outer knots extends the first or last segment.
  int32_t k = 1;
  while (k < n - 1 && kx[k + 1] < x) ++k;

  using X = long double;
  const float t = static_cast<float>((X{x} - kx[k]) / h[k]);
  const float a = 1.0f - t;
  const X hk = h[k];
  // Linear interpolation plus a cubic correction. CubicTerm is 0 at both 0 and 1, so the curve
  // passes through the knots.
  const X y = X{a} * ky[k] + X{t} * ky[k + 1] +
              (X{CubicTerm(a)} * y2[k] + X{CubicTerm(t)} * y2[k + 1]) * hk * hk / 6;
  return static_cast<float>(y);
}

std::vector<uint8_t> CSpline::BuildRecord(int32_t offset) const {
  const int32_t n = KnotCount;
  const int32_t length = n + 3;
  const int32_t arrayBytes = 4 * length;
  // For n = 15 each array takes 72 bytes, and 136 + 4 * 72 = 424 is the whole record. The zero
  // fill supplies the header bytes that no field sets.
  std::vector<uint8_t> out(static_cast<size_t>(SavedSizeFor(n)), 0);
  PutI32(out, 0, kHeaderSize);
  PutI32(out, kTypeAt, kRecordType);
  PutI32(out, kArrayCountAt, kArrayCount);
  PutI32(out, kDirectoryAt, offset + kHeaderSize);
  PutI32(out, kTotalAt, SavedSizeFor(n));
  PutI32(out, kIdAt, Id);
  PutI32(out, kKnotCountAt, n);
  PutI32(out, kArrayLengthAt, length);
  PutF32(out, kDomainMinAt, DomainMin);
  PutF32(out, kDomainMaxAt, DomainMax);
  const float* arrays[kArrayCount] = {KnotX.get(), KnotY.get(), SecondDerivatives.get(),
                                      Intervals.get()};
  for (int32_t k = 0; k < kArrayCount; ++k) {
    PutI32(out, kHeaderSize + 4 * k, kArrayType);
    // Saved at offset 1000 with n = 15, the second array's entry is 1000 + 136 + 72 = 1208.
    PutI32(out, kHeaderSize + 16 + 4 * k, offset + kArraysAt + k * arrayBytes);
    PutI32(out, kHeaderSize + 32 + 4 * k, arrayBytes);
    std::memcpy(out.data() + kArraysAt + k * arrayBytes, arrays[k],
                static_cast<size_t>(arrayBytes));
  }
  return out;
}

int32_t CSpline::Save(CISFile* file, int32_t offset, ChildDirectory* directory) const {
  if (!IsValid() || !file || !FitsAt(offset, GetSavedSize())) return offset;
  if (!file->Seek(offset, CISFile::kFromStart)) return offset;
  const auto bytes = BuildRecord(offset);
  if (!file->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr)) return offset;
  // Recorded only after the write succeeded, so a failed save leaves no entry.
  if (directory) directory->Record(kRecordType, 0, offset, GetSavedSize());
  return file->Tell();
}

namespace {
bool DirectorySlotFree(const ChildDirectory* directory) {
  return directory && directory->capacity > 0 && directory->index >= 0 &&
         directory->index < directory->capacity;
}
}  // namespace

// Unlike Save, this requires a directory with a free slot and checks it before writing, so no
// record is written that could not be listed.
int32_t CSpline::SaveStandalone(CISFile* file, int32_t offset, ChildDirectory* directory) const {
  if (!IsValid() || !file || !DirectorySlotFree(directory) || !FitsAt(offset, GetSavedSize()))
    return offset;
  if (!file->Seek(offset, CISFile::kFromStart)) return offset;
  const auto bytes = BuildRecord(offset);
  if (!file->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr)) return offset;
  const int32_t end = file->Tell();
  directory->Record(kRecordType, 0, offset, end - offset);
  return end;
}

int32_t CSpline::SaveStandalone(std::FILE* stream, int32_t offset,
                                ChildDirectory* directory) const {
  if (!IsValid() || !stream || !DirectorySlotFree(directory) || !FitsAt(offset, GetSavedSize()))
    return offset;
  if (std::fseek(stream, offset, SEEK_SET) != 0) return offset;
  const auto bytes = BuildRecord(offset);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return offset;
  const long end = std::ftell(stream);
  // ftell reports failure as -1, which the first test catches because offset is not negative here.
  if (end < offset || end > INT32_MAX) return offset;
  directory->Record(kRecordType, 0, offset, static_cast<int32_t>(end) - offset);
  return static_cast<int32_t>(end);
}

bool CSpline::Load(const RecordBuffer& buffer, int32_t offset, int32_t base) {
  if (!buffer.valid() || offset < 0 || base < 0) return false;
  const int64_t at = int64_t{offset} - base;
  if (!buffer.Has(at, kFieldsEnd)) return false;

  const int32_t type = buffer.I32(at + kTypeAt);
  const int32_t arrays = buffer.I32(at + kArrayCountAt);
  const int32_t directoryOffset = buffer.I32(at + kDirectoryAt);
  const int32_t n = buffer.I32(at + kKnotCountAt);
  const int32_t length = buffer.I32(at + kArrayLengthAt);
  // Longer arrays and additional ones are accepted, but only the first n + 3 entries of the first
  // four are read.
  if (type != kRecordType || n <= 4 || n > kMaxKnotCount || length < n + 3 ||
      arrays < kArrayCount || directoryOffset <= offset)
    return false;

  // Directory: `arrays` types, then as many offsets and sizes.
  const int64_t directory = int64_t{directoryOffset} - base;
  if (!buffer.Has(directory, int64_t{arrays} * 12)) return false;
  for (int32_t i = 0; i < arrays; ++i)
    if (buffer.I32(directory + 4 * int64_t{i}) != kArrayType) return false;

  const int64_t arrayBytes = int64_t{n + 3} * 4;
  // All sources are located before Allocate, so a bad offset leaves the current curve untouched.
  const uint8_t* sources[kArrayCount] = {};
  for (int32_t k = 0; k < kArrayCount; ++k) {
    // The offsets follow all the types, so their start depends on the stored count: with 6 arrays
    // the first lies at directory + 24.
    const int64_t arrayOffset = int64_t{buffer.I32(directory + 4 * (int64_t{arrays} + k))} - base;
    sources[k] = buffer.At(arrayOffset, arrayBytes);
    if (!sources[k]) return false;
  }

  if (!Allocate(n)) return false;
  float* targets[kArrayCount] = {KnotX.get(), KnotY.get(), SecondDerivatives.get(),
                                 Intervals.get()};
  for (int32_t k = 0; k < kArrayCount; ++k)
    std::memcpy(targets[k], sources[k], static_cast<size_t>(arrayBytes));
  Id = buffer.I32(at + kIdAt);
  DomainMin = buffer.F32(at + kDomainMinAt);
  DomainMax = buffer.F32(at + kDomainMaxAt);
  return true;
}

bool CSpline::LoadStandalone(const RecordBuffer& buffer, int32_t type, int32_t offset) {
  if (type != kRecordType) return false;
  return Load(buffer, offset, 0);
}

}  // namespace kv
