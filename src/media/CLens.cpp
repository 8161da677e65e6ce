/*
 * Maps viewing elevation to a distance from the centre of a ring-shaped picture, and stores that
 * mapping in two record forms. ElevationToRadius normalises the elevation, evaluates the curve and
 * passes the value to RadiusFromCurveValue. Save and Load handle the form inside a scene, where
 * the header points to the curve; SaveStandalone and LoadStandalone handle the file form, where a
 * directory does. Both writers share BuildHeader and TextBytes and write the curve first, because
 * the header needs its size. Both loaders read the texts before they change any field.
 */
#include "media/CLens.h"

#include <cstring>
#include <optional>

#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {

// Header field offsets, shared by both records.
using enum CLens::Field;
constexpr int32_t kDirectoryBytes = 12;  // one entry: type, offset, size

// memcpy allows any alignment and writes the value in the host's byte order. The caller must make
// sure that at + 4 lies within the vector.
void PutI32(std::vector<uint8_t>& out, int32_t at, int32_t v) {
  std::memcpy(out.data() + at, &v, 4);
}
void PutF32(std::vector<uint8_t>& out, int32_t at, float v) { std::memcpy(out.data() + at, &v, 4); }

// A text of the scene record: `size` bytes (size / 2 units, one unit when
// the size is 1, empty when below 1). nullopt when it leaves the buffer.
std::optional<std::u16string> ReadSizedText(const RecordBuffer& buf, int32_t size, int64_t at) {
  // An absent text is empty rather than nullopt, since the loaders treat nullopt as a damaged
  // record.
  if (size < 1) return std::u16string();
  // An odd size loses its last byte, so 7 gives 3 units; without the special case, size 1 would
  // ask for 0 units.
  return buf.ReadUnits(at, size > 1 ? size / 2 : 1);
}

// A text of the standalone file: `length` UTF-16 units.
std::optional<std::u16string> ReadCountedText(const RecordBuffer& buf, int32_t length, int64_t at) {
  if (length < 1) return std::u16string();
  return buf.ReadUnits(at, length);
}

// Tested before anything is written, because WriteStandalone uses the directory without a null
// test and records into it only at the very end.
bool DirectorySlotFree(const ChildDirectory* directory) {
  return directory && directory->capacity > 0 && directory->index >= 0 &&
         directory->index < directory->capacity;
}

// The two stream kinds the standalone writer supports.
class FileSink {
 public:
  // Offers the same three calls as StreamSink, so that one template can write to either target.
  // The file is borrowed and stays open.
  explicit FileSink(CISFile* file) : file_(file) {}
  bool Seek(int32_t at) { return file_->Seek(at, CISFile::kFromStart); }
  bool Write(const void* data, size_t size) {
    return file_->WriteBytes(data, static_cast<int32_t>(size), nullptr);
  }
  int32_t SaveCurve(const CSpline& curve, int32_t at, ChildDirectory* dir) {
    return curve.SaveStandalone(file_, at, dir);
  }

 private:
  CISFile* file_;
};

class StreamSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  // fseek reports success as 0, hence the comparison.
  bool Seek(int32_t at) { return std::fseek(stream_, at, SEEK_SET) == 0; }
  // With an element size of 1, fwrite returns a byte count, so a partial write counts as a
  // failure.
  bool Write(const void* data, size_t size) { return std::fwrite(data, 1, size, stream_) == size; }
  int32_t SaveCurve(const CSpline& curve, int32_t at, ChildDirectory* dir) {
    return curve.SaveStandalone(stream_, at, dir);
  }

 private:
  std::FILE* stream_;
};

}  // namespace

CLens::CLens() = default;

int32_t CLens::TextBytesSize() const {
  // Two bytes for each UTF-16 unit and no terminators: an empty info and the name "Custom Lens"
  // (11 units) take 22 bytes.
  return static_cast<int32_t>(2 * (LensInfo.size() + LensName.size()));
}

std::vector<uint8_t> CLens::TextBytes() const {
  std::vector<uint8_t> out(static_cast<size_t>(TextBytesSize()));
  if (!LensInfo.empty()) std::memcpy(out.data(), LensInfo.data(), 2 * LensInfo.size());
  if (!LensName.empty())
    std::memcpy(out.data() + 2 * LensInfo.size(), LensName.data(), 2 * LensName.size());
  return out;
}

// Leaves the total size, curve offset and directory fields at zero for the caller to fill in. With
// offset 1000, a 5-unit info and an 11-unit name, the texts lie at 1112 and 1122; their stored
// sizes are 10 and 22 for stringUnit 2, or 5 and 11 for stringUnit 1.
std::vector<uint8_t> CLens::BuildHeader(int32_t offset, int32_t stringUnit) const {
  std::vector<uint8_t> h(kHeaderSize, 0);
  const auto infoUnits = static_cast<int32_t>(LensInfo.size());
  const auto nameUnits = static_cast<int32_t>(LensName.size());
  PutI32(h, 0, kHeaderSize);
  PutI32(h, kTypeAt, kRecordType);
  PutI32(h, kIdAt, Id);
  PutI32(h, kInfoSizeAt, infoUnits * stringUnit);
  PutI32(h, kInfoOffsetAt, offset + kHeaderSize);
  PutI32(h, kNameSizeAt, nameUnits * stringUnit);
  // The factor is 2 and not stringUnit, since the text bytes are UTF-16 in both forms and only the
  // stored lengths differ.
  PutI32(h, kNameOffsetAt, offset + kHeaderSize + 2 * infoUnits);
  PutF32(h, kMinAngleAt, MinAngle);
  PutF32(h, kMaxAngleAt, MaxAngle);
  for (int i = 0; i < 3; ++i) PutI32(h, kSettingsAt + 4 * i, Settings[i]);
  return h;
}

int32_t CLens::GetSavedSize() const { return Curve.GetSavedSize() + TextBytesSize() + kHeaderSize; }

int32_t CLens::Save(CISFile* file, int32_t offset, ChildDirectory* directory) const {
  // The sum is made in 64 bits; the int32 positions computed below rely on this bound.
  if (!file || offset < 0 || int64_t{offset} + GetSavedSize() > INT32_MAX) return offset;
  if (!file->Seek(offset, CISFile::kFromStart)) return offset;

  const auto text = TextBytes();
  const int32_t curveAt = offset + kHeaderSize + static_cast<int32_t>(text.size());
  int32_t total = kHeaderSize + static_cast<int32_t>(text.size());
  int32_t end = curveAt;
  // A curve that writes nothing does not fail the record: total then covers header and texts only,
  // and the returned end is where the curve would have begun.
  if (file->Seek(curveAt, CISFile::kFromStart)) {
    const int32_t curveEnd = Curve.Save(file, curveAt);
    if (curveEnd > curveAt) {
      total += curveEnd - curveAt;
      end = curveEnd;
    }
  }

  auto header = BuildHeader(offset, 2);
  PutI32(header, kTotalAt, total);
  PutI32(header, kCurveOffsetAt, curveAt);
  // Goes back to fill the gap left before the curve. Afterwards the file position is at the
  // curve's start, not at the returned end, so a caller that writes on must seek.
  if (!file->Seek(offset, CISFile::kFromStart) ||
      !file->WriteBytes(header.data(), kHeaderSize, nullptr) ||
      (!text.empty() && !file->WriteBytes(text.data(), static_cast<int32_t>(text.size()), nullptr)))
    return offset;
  if (directory) directory->Record(kRecordType, 0, offset, total);
  return end;
}

bool CLens::Load(const RecordBuffer& buffer, int32_t offset, int32_t base) {
  if (!buffer.valid() || offset < 0 || base < 0) return false;
  // With offset 5000 and base 4000 the record starts at buffer position 1000, and a text offset of
  // 5112 in it means position 1112.
  const int64_t at = int64_t{offset} - base;
  // Only the 64 bytes that hold fields are required, not the full 112-byte header.
  if (!buffer.Has(at, kFieldsEnd) || buffer.I32(at + kTypeAt) != kRecordType) return false;

  auto info = ReadSizedText(buffer, buffer.I32(at + kInfoSizeAt),
                            int64_t{buffer.I32(at + kInfoOffsetAt)} - base);
  auto name = ReadSizedText(buffer, buffer.I32(at + kNameSizeAt),
                            int64_t{buffer.I32(at + kNameOffsetAt)} - base);
  // Last point of refusal; nothing in the lens has changed yet.
  if (!info || !name) return false;

  // A curve that fails to load keeps its previous state.
  Curve.Load(buffer, buffer.I32(at + kCurveOffsetAt), base);
  LensInfo = std::move(*info);
  LensName = std::move(*name);
  Id = buffer.I32(at + kIdAt);
  MinAngle = buffer.F32(at + kMinAngleAt);
  MaxAngle = buffer.F32(at + kMaxAngleAt);
  for (int i = 0; i < 3; ++i) Settings[i] = buffer.I32(at + kSettingsAt + 4 * i);
  return true;
}

bool CLens::IsNameUsed(const std::vector<const CLens*>* list, std::u16string_view name) const {
  if (!list) return false;
  // Null entries, this lens itself and lenses without a valid curve do not block a name. The
  // comparison is exact, including case.
  for (const CLens* lens : *list)
    if (lens && lens != this && lens->IsValid() && lens->LensName == name) return true;
  return false;
}

void CLens::SetUniqueName(const char16_t* name, const std::vector<const CLens*>* list) {
  if (!list || !name) return;
  // If the list already holds "A" and "Copy of A", asking for "A" ends as "Copy of Copy of A".
  LensName = name;
  // Each round makes the name longer, so at most list->size() rounds match.
  while (IsNameUsed(list, LensName)) LensName.insert(0, u"Copy of ");
}

bool CLens::CopyFrom(const CLens* other) {
  if (!other || !other->IsValid()) return false;
  if (other == this) return true;
  // The curve goes first because it is the only step that can fail; the other fields are then
  // still untouched.
  if (!Curve.CopyFrom(&other->Curve)) return false;
  LensInfo = other->LensInfo;
  LensName = other->LensName;
  Id = other->Id;
  MinAngle = other->MinAngle;
  MaxAngle = other->MaxAngle;
  for (int i = 0; i < 3; ++i) Settings[i] = other->Settings[i];
  return true;
}

bool CLens::SetCurve(const CSpline* spline) {
  if (!spline || spline == &Curve) return false;
  return Curve.CopyFrom(spline);
}

double CLens::RadiusFromCurveValue(double g, double q, int32_t verticalCode) {
  // With q = 0.2 and g = 0.25, code 12 gives 1 - 0.25 x 0.8 = 0.8, and any other code gives 0.2 +
  // 0.25 x 0.8 = 0.4.
  double rho = verticalCode == kVerticalFromOuter ? 1.0 - g * (1.0 - q) : q + g * (1.0 - q);
  if (!(rho >= q)) rho = q;  // also catches a NaN curve value
  if (rho > 1.0) rho = 1.0;
  return rho;
}

double CLens::ElevationToRadius(double elevationDegrees, double q, int32_t verticalCode) const {
  // For a range of -45 to 45, elevation 0 gives t = 0.5. An elevation of 90 gives 1.5, which goes
  // to the curve unclamped; only the final radius is limited. The two angles must differ, as their
  // difference is the divisor.
  const double t = (elevationDegrees - MinAngle) / (double{MaxAngle} - MinAngle);
  const float g = Curve.Evaluate(static_cast<float>(t));
  return RadiusFromCurveValue(g, q, verticalCode);
}

namespace {

// Lays the file out as header, texts, directory entry, curve. At offset 0 with 22 bytes of text,
// the directory is at 134 and the curve at 146.
template <typename Sink>
int32_t WriteStandalone(const CSpline& curve, Sink& sink, int32_t offset, ChildDirectory* directory,
                        const std::vector<uint8_t>& text, std::vector<uint8_t> header) {
  if (!sink.Seek(offset)) return offset;
  const int32_t dirAt = offset + CLens::kHeaderSize + static_cast<int32_t>(text.size());
  const int32_t curveAt = dirAt + kDirectoryBytes;
  // A one-slot directory for the curve's own writer to record into; the entry stored in the file
  // is built separately below.
  ChildDirectory curveDirectory(1);
  const int32_t curveEnd = sink.SaveCurve(curve, curveAt, &curveDirectory);
  // Unlike Save, a file without a curve is refused, since LoadStandalone could not use it.
  if (curveEnd <= curveAt) return offset;
  const int32_t curveSize = curveEnd - curveAt;

  PutI32(header, kEntryCountAt, 1);
  PutI32(header, kDirectoryAt, dirAt);
  PutI32(header, kTotalAt,
         CLens::kHeaderSize + static_cast<int32_t>(text.size()) + kDirectoryBytes + curveSize);
  const int32_t entry[3] = {CSpline::kRecordType, curveAt, curveSize};
  if (!sink.Seek(offset) || !sink.Write(header.data(), header.size()) ||
      (!text.empty() && !sink.Write(text.data(), text.size())) || !sink.Write(entry, sizeof entry))
    return offset;
  // Reached only when every write succeeded, so the caller's directory does not list a partial
  // file.
  directory->Record(CLens::kRecordType, 0, offset, curveEnd - offset);
  return curveEnd;
}

}  // namespace

int32_t CLens::SaveStandalone(CISFile* file, int32_t offset, ChildDirectory* directory) const {
  // The size test adds the 12 bytes of the directory entry, which GetSavedSize does not count.
  if (!IsValid() || !file || !DirectorySlotFree(directory) || offset < 0 ||
      int64_t{offset} + GetSavedSize() + kDirectoryBytes > INT32_MAX)
    return offset;
  FileSink sink(file);
  return WriteStandalone(Curve, sink, offset, directory, TextBytes(), BuildHeader(offset, 1));
}

int32_t CLens::SaveStandalone(std::FILE* stream, int32_t offset, ChildDirectory* directory) const {
  if (!IsValid() || !stream || !DirectorySlotFree(directory) || offset < 0 ||
      int64_t{offset} + GetSavedSize() + kDirectoryBytes > INT32_MAX)
    return offset;
  StreamSink sink(stream);
  return WriteStandalone(Curve, sink, offset, directory, TextBytes(), BuildHeader(offset, 1));
}

bool CLens::LoadStandalone(const RecordBuffer& buffer, int32_t type, int32_t offset) {
  if (!buffer.valid() || type != kRecordType || offset < 0) return false;
  if (!buffer.Has(offset, kFieldsEnd) || buffer.I32(offset + kTypeAt) != kRecordType) return false;
  const int32_t count = buffer.I32(offset + kEntryCountAt);
  const int32_t dirAt = buffer.I32(offset + kDirectoryAt);
  if (count <= 0 || dirAt <= offset) return false;
  // The product is made in 64 bits, so a huge count from the file cannot wrap round and pass the
  // test.
  if (!buffer.Has(dirAt, int64_t{count} * 12)) return false;

  // The texts are read first so that a refused file changes nothing.
  auto info =
      ReadCountedText(buffer, buffer.I32(offset + kInfoSizeAt), buffer.I32(offset + kInfoOffsetAt));
  auto name =
      ReadCountedText(buffer, buffer.I32(offset + kNameSizeAt), buffer.I32(offset + kNameOffsetAt));

  for (int32_t i = 0; i < count; ++i) {
    // The directory is stored by column: all types, then all offsets. With 3 entries the types are
    // at dirAt + 0, 4 and 8, and the offsets at dirAt + 12, 16 and 20.
    if (buffer.I32(dirAt + 4 * int64_t{i}) != CSpline::kRecordType) continue;
    if (!info || !name) return false;
    const int32_t curveAt = buffer.I32(dirAt + 4 * (int64_t{count} + i));
    // Only the first curve entry is tried; if it does not load, later ones are not looked at and
    // the other fields keep their values.
    if (!Curve.LoadStandalone(buffer, CSpline::kRecordType, curveAt)) return false;
    LensInfo = std::move(*info);
    LensName = std::move(*name);
    Id = buffer.I32(offset + kIdAt);
    MinAngle = buffer.F32(offset + kMinAngleAt);
    MaxAngle = buffer.F32(offset + kMaxAngleAt);
    for (int s = 0; s < 3; ++s) Settings[s] = buffer.I32(offset + kSettingsAt + 4 * s);
    return true;
  }
  // No entry of the directory names a curve, so the file is refused with the lens unchanged.
  return false;
}

}  // namespace kv
