// CLens: how a circular (ring-shaped) panoramic picture relates viewing
// elevation to distance from the picture's centre.
//
// A lens has an elevation range [MinAngle, MaxAngle] in degrees and a curve
// that maps the normalised elevation t in [0, 1] to g in [0, 1], the
// normalised position between the inner and the outer edge of the ring:
//   t = (e - MinAngle) / (MaxAngle - MinAngle);  g = Curve.Evaluate(t)
//   rho = q + g (1 - q)  (vertical code 13)   or   1 - g (1 - q)  (code 12)
//   rho clamped to [q, 1], q = Ri / Ro; the point lies rho x Ro from the centre.
//
// Two records:
//  - inside a scene (type 38, size-first, 112-byte header; string sizes in
//    bytes, offsets absolute in the buffer), body LensInfo, LensName, curve;
//  - the standalone lens file (type 38 with a one-entry directory naming the
//    curve record; string lengths in characters).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "media/CSpline.h"
#include "model/RecordBuffer.h"

namespace kv {

class CISFile;
struct ChildDirectory;

class CLens {
 public:
  static constexpr int32_t kRecordType = 38;
  static constexpr int32_t kHeaderSize = 112;
  static constexpr int32_t kVerticalFromInner = 13;  // default: MinAngle at the inner edge
  static constexpr int32_t kVerticalFromOuter = 12;  // MinAngle at the outer edge
  // Record fields (the lens record in a scene and the standalone lens file).
  enum Field : int32_t {
    kTypeAt = 4,
    kEntryCountAt = 8,  // standalone file: directory entries
    kDirectoryAt = 12,  // standalone file: directory offset
    kTotalAt = 16,
    kIdAt = 20,
    kInfoSizeAt = 24,
    kInfoOffsetAt = 28,
    kNameSizeAt = 32,
    kNameOffsetAt = 36,
    kMinAngleAt = 40,
    kMaxAngleAt = 44,
    kSettingsAt = 48,     // three int32
    kCurveOffsetAt = 60,  // scene record only
    kFieldsEnd = 64,
  };

  CLens();
  virtual ~CLens() = default;
  CLens(const CLens&) = delete;
  CLens& operator=(const CLens&) = delete;

  // Curve saved size + 2 x (LensInfo + LensName lengths) + 112.
  virtual int32_t GetSavedSize() const;
  // The record inside a scene, at offset. Returns its end, or `offset` for a
  // null file, offset < 0 or a failed seek. When `directory` is given,
  // records (38, offset, total) in it (its index always advances).
  virtual int32_t Save(CISFile* file, int32_t offset, ChildDirectory* directory = nullptr) const;
  // The record lies at buffer position offset - base; offsets inside it are
  // reduced by base. False (lens unchanged) for a wrong type or texts outside
  // the buffer. A damaged curve record is not a failure: the curve keeps its
  // previous state and the other fields are still applied.
  virtual bool Load(const RecordBuffer& buffer, int32_t offset, int32_t base);
  virtual std::u16string GetLensName() const { return LensName; }
  // LensName = name, then "Copy of " is put in front while another lens of
  // the list already has that name. Nothing happens without a list or name.
  virtual void SetUniqueName(const char16_t* name, const std::vector<const CLens*>* list);
  // True when a valid lens of the list other than this one has exactly `name`.
  virtual bool IsNameUsed(const std::vector<const CLens*>* list, std::u16string_view name) const;
  virtual bool IsValid() const { return Curve.IsValid(); }
  virtual std::u16string GetLensInfo() const { return LensInfo; }
  // Copies curve, texts, Id, angles and settings of a valid lens.
  virtual bool CopyFrom(const CLens* other);
  virtual CSpline* GetCurve() { return &Curve; }
  virtual const CSpline* GetCurve() const { return &Curve; }
  // The curve copies `spline`; null or the lens's own curve -> false.
  virtual bool SetCurve(const CSpline* spline);
  // The standalone lens file at offset (normally 0); `type` must be 38.
  // Returns the curve's load result; on failure the lens is unchanged.
  virtual bool LoadStandalone(const RecordBuffer& buffer, int32_t type, int32_t offset);
  // Writes the standalone lens file at offset and records (38, offset, size)
  // at the directory's index, which must lie in [0, capacity). Returns the
  // end, or `offset` when nothing was written.
  virtual int32_t SaveStandalone(CISFile* file, int32_t offset, ChildDirectory* directory) const;
  virtual int32_t SaveStandalone(std::FILE* stream, int32_t offset,
                                 ChildDirectory* directory) const;

  // Normalised radius rho for the curve value g (see the top of this file).
  static double RadiusFromCurveValue(double g, double q, int32_t verticalCode);
  // Normalised radius rho for an elevation in degrees, with this lens's
  // range and curve.
  double ElevationToRadius(double elevationDegrees, double q, int32_t verticalCode) const;

  float GetMinAngle() const { return MinAngle; }
  float GetMaxAngle() const { return MaxAngle; }
  void SetAngles(float minAngle, float maxAngle) {
    MinAngle = minAngle;
    MaxAngle = maxAngle;
  }
  int32_t GetId() const { return Id; }
  void SetId(int32_t id) { Id = id; }
  void SetLensName(std::u16string name) { LensName = std::move(name); }
  void SetLensInfo(std::u16string info) { LensInfo = std::move(info); }
  int32_t GetSetting(int index) const { return Settings[index]; }  // index 0..2
  void SetSetting(int index, int32_t value) { Settings[index] = value; }

 private:
  // The 112-byte header of either record. `stringUnit` is 2 for the scene
  // record (sizes in bytes) and 1 for the standalone file (lengths).
  std::vector<uint8_t> BuildHeader(int32_t offset, int32_t stringUnit) const;
  std::vector<uint8_t> TextBytes() const;  // LensInfo then LensName, UTF-16LE
  int32_t TextBytesSize() const;

  std::u16string LensInfo;
  std::u16string LensName = u"Custom Lens";
  CSpline Curve;
  int32_t Id = -1;
  float MinAngle = -45.0f;
  float MaxAngle = 45.0f;
  int32_t Settings[3] = {1, 1, 0};
};

}  // namespace kv
