// CSpline: a natural cubic interpolating spline y = f(x) over float32 knots.
//
// It is the curve inside a lens: the viewer evaluates it to turn a normalised
// elevation into a normalised radius. Besides the knots the spline keeps the
// second derivatives and the knot intervals, and its record stores all four
// arrays, so a loaded spline evaluates exactly as it was saved (nothing is
// recomputed on load).
//
// The four arrays are 1-based: each has n + 3 entries, the knots occupy
// entries 1..n, entry 0 and entries n + 1, n + 2 are zero; the intervals use
// entries 1..n - 1.
//
// Record (type 36, size-first layout without magic), at `offset`:
//   +0 header size 88, +4 type 36, +8 number of arrays 4, +12 directory
//   offset, +16 total size 16n + 184, +20 Id, +24 n, +28 array length n + 3,
//   +32 DomainMin, +36 DomainMax, +40 48 zero bytes, +88 directory (types 37,
//   offsets, sizes in bytes; 4 entries each), +136 the four arrays.
// Offsets written into the record are absolute in the enclosing buffer.
//
// Failures are results: every operation returns false (the savers: `offset`)
// and leaves the spline unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "model/RecordBuffer.h"

namespace kv {

class CISFile;
struct ChildDirectory;

// A knot given in integer units (see SetPointsFromList).
struct SplinePoint {
  int32_t x = 0;
  int32_t y = 0;
};

class CSpline {
 public:
  static constexpr int32_t kRecordType = 36;
  static constexpr int32_t kArrayType = 37;
  static constexpr int32_t kHeaderSize = 88;
  static constexpr int32_t kDefaultKnotCount = 15;
  static constexpr int32_t kMinKnotCount = 5;
  // Upper bound on n, for loading and allocation alike: keeps every size and
  // offset of the record inside 32 bits and refuses absurd counts in input.
  static constexpr int32_t kMaxKnotCount = 1 << 20;
  // Record fields.
  enum Field : int32_t {
    kTypeAt = 4,
    kArrayCountAt = 8,
    kDirectoryAt = 12,  // the arrays' types, then their offsets, then their sizes
    kTotalAt = 16,
    kIdAt = 20,
    kKnotCountAt = 24,
    kArrayLengthAt = 28,
    kDomainMinAt = 32,
    kDomainMaxAt = 36,
    kFieldsEnd = 40,
  };

  CSpline();  // the 15-knot identity on [0, 1]
  virtual ~CSpline() = default;
  CSpline(const CSpline&) = delete;
  CSpline& operator=(const CSpline&) = delete;

  static int32_t SavedSizeFor(int32_t n) { return 16 * n + 184; }

  virtual int32_t GetSavedSize() const { return SavedSizeFor(KnotCount); }
  // Writes the record at offset. Returns the file position after it, or
  // `offset` when the spline is invalid, the file is null, offset < 0 or the
  // seek or write fails. When `directory` is given, records (36, offset,
  // size) in it (its index always advances).
  virtual int32_t Save(CISFile* file, int32_t offset, ChildDirectory* directory = nullptr) const;
  // The record lies at buffer position offset - base; every offset inside it
  // is reduced by base too. False: refused, spline unchanged.
  virtual bool Load(const RecordBuffer& buffer, int32_t offset, int32_t base);
  virtual bool IsValid() const;
  // count >= 5 strictly increasing x values; the domain is kept.
  virtual bool SetPoints(const float* xs, const float* ys, int32_t count);
  // Each point becomes the knot (x / xScale, y / yScale). False for a null
  // list, a scale <= 0 or fewer than 5 points.
  virtual bool SetPointsFromList(const std::vector<SplinePoint>* list, double xScale,
                                 double yScale);
  // Copies the knots, derived arrays and domain of a valid spline; not the Id.
  virtual bool CopyFrom(const CSpline* other);
  virtual void ComputeSecondDerivatives();
  // f(x); 0.0 for an invalid spline and for x outside [DomainMin, DomainMax]
  // or NaN.
  virtual float Evaluate(float x) const;
  virtual int32_t GetKnotCount() const { return KnotCount; }
  // Load with base 0; `type` must be 36.
  virtual bool LoadStandalone(const RecordBuffer& buffer, int32_t type, int32_t offset);
  // Writes the record at offset and records (36, offset, size) at the
  // directory's index, which must lie in [0, capacity). Returns the end
  // position, or `offset` when nothing was written.
  virtual int32_t SaveStandalone(CISFile* file, int32_t offset, ChildDirectory* directory) const;
  virtual int32_t SaveStandalone(std::FILE* stream, int32_t offset,
                                 ChildDirectory* directory) const;
  virtual int32_t GetValidSavedSize() const { return IsValid() ? GetSavedSize() : 0; }
  virtual void Reset();  // the 15-knot identity on [0, 1], Id -1
  virtual void Clear() { FreeArrays(); }

  // Read access to the arrays (n + 3 entries each; null when freed).
  const float* GetKnotX() const { return KnotX.get(); }
  const float* GetKnotY() const { return KnotY.get(); }
  const float* GetSecondDerivatives() const { return SecondDerivatives.get(); }
  const float* GetIntervals() const { return Intervals.get(); }
  float GetDomainMin() const { return DomainMin; }
  float GetDomainMax() const { return DomainMax; }
  void SetDomain(float min, float max) {
    DomainMin = min;
    DomainMax = max;
  }
  int32_t GetId() const { return Id; }
  void SetId(int32_t id) { Id = id; }

 protected:
  // n <= 4 or n > kMaxKnotCount -> false; four zeroed arrays of n + 3, taken
  // only when all four could be allocated.
  virtual bool Allocate(int32_t n);
  virtual void FreeArrays();
  static float CubicTerm(float t) { return t * t * t - t; }

 private:
  // The record's bytes for a save at `offset` (the spline must be valid).
  std::vector<uint8_t> BuildRecord(int32_t offset) const;

  std::unique_ptr<float[]> KnotX;
  std::unique_ptr<float[]> KnotY;
  std::unique_ptr<float[]> SecondDerivatives;
  std::unique_ptr<float[]> Intervals;
  int32_t KnotCount = 0;
  float DomainMin = 0.0f;
  float DomainMax = 1.0f;
  int32_t Id = -1;
};

}  // namespace kv
