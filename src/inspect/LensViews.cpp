/*
 * Describes lens records, both as a scene holds them and as standalone files, together with the
 * spline curve they point to. DescribeLens and DescribeLensFile share LensFields for the common
 * fields; they differ in how text sizes are counted and in how the curve is found, by a direct
 * offset or through a directory. Both hand the curve to DescribeSpline, which can also be called
 * on its own. Fields are added as they are read, so a record that fails a check keeps those
 * already shown, and the failure goes to Walker::Problem.
 */
#include "inspect/LensViews.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/CLens.h"
#include "media/CSpline.h"

namespace kv::inspect {

namespace {

constexpr int32_t kListedKnots = 64;  // knots shown in full; the rest are counted
constexpr int32_t kArrayCount = 4;    // knot x, knot y, second derivatives, intervals

// A lens text at `at`: `size` bytes (size / 2 units; one unit for size 1)
// in a scene's lens record, `size` units in a lens file.
std::string LensText(Walker& walker, const RecordBuffer& buf, int32_t size, int32_t at,
                     bool sizeInUnits, const char* field) {
  // A size below 1 means no text and is not a problem; the field is then shown empty.
  if (size < 1) return {};
  // A size of 7 gives 7 units in a lens file but 3 in a scene's record, where the odd byte is
  // dropped. Size 1 would halve to 0 there, so it is raised to one unit.
  const int32_t units = sizeInUnits ? size : size > 1 ? size / 2 : 1;
  const auto text = buf.ReadUnits(at, units);
  if (!text) {
    walker.Problem(at, std::string(field) + " (" + std::to_string(size) +
                           (sizeInUnits ? " characters) " : " bytes) ") + OutsideText(buf, at) +
                           "; the lens would be refused");
    return {};
  }
  return Utf8(*text);
}

// The fields both lens records share, after their type is checked: false
// (and the problem reported) when the fixed fields are not inside the
// buffer or the type is not a lens's.
bool LensFields(Walker& walker, const RecordBuffer& buf, int64_t offset, bool sizeInUnits,
                Node& node) {
  // This must come first: the reads below, including the type word, rely on the fixed fields being
  // in the buffer.
  if (!buf.Has(offset, CLens::kFieldsEnd)) {
    walker.Problem(offset, "lens header (64 bytes) " + OutsideText(buf, offset));
    return false;
  }
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const int32_t type = word(CLens::kTypeAt);
  node.Add("type", int64_t{type});
  if (type != CLens::kRecordType) {
    walker.Problem(
        offset, "lens record has type " + std::to_string(type) + ", not 38; it would be refused");
    return false;
  }
  node.Add("header size", int64_t{word(0)});  // a lens record starts with its header size
  node.Add("total size", int64_t{word(CLens::kTotalAt)});
  node.Add("id", int64_t{word(CLens::kIdAt)});
  node.Add("lens info", LensText(walker, buf, word(CLens::kInfoSizeAt), word(CLens::kInfoOffsetAt),
                                 sizeInUnits, "lens info"));
  node.Add("lens name", LensText(walker, buf, word(CLens::kNameSizeAt), word(CLens::kNameOffsetAt),
                                 sizeInUnits, "lens name"));
  const float minAngle = buf.F32(offset + CLens::kMinAngleAt);
  const float maxAngle = buf.F32(offset + CLens::kMaxAngleAt);
  node.Add("min angle", minAngle);
  node.Add("max angle", maxAngle);
  // Written as a negation so that a NaN at either end is reported too, as are equal angles. It
  // does not stop the view: the function still returns true and the curve is shown.
  if (!(minAngle < maxAngle))
    walker.Problem(offset + CLens::kMinAngleAt, "elevation range " + NumberText(minAngle) + " .. " +
                                                    NumberText(maxAngle) + " is empty or reversed");
  for (int i = 0; i < 3; ++i)
    node.Add("setting " + std::to_string(i + 1), int64_t{word(CLens::kSettingsAt + 4 * i)});
  return true;
}

}  // namespace

void DescribeLens(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  // A label set by the caller is kept; the default only fills an empty one.
  if (node.label.empty()) node.label = "lens";
  if (!LensFields(walker, buf, offset, false, node)) return;
  const int32_t curveAt = buf.I32(offset + CLens::kCurveOffsetAt);
  node.Add("curve offset", int64_t{curveAt});

  Node curve;
  curve.label = "lens curve";
  // The curve node is added even when DescribeSpline stops early, so it shows the fields read up
  // to that point.
  DescribeSpline(walker, buf, curveAt, curve);
  node.children.push_back(std::move(curve));
}

void DescribeLensFile(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  if (node.label.empty()) node.label = "lens file";
  if (!LensFields(walker, buf, offset, true, node)) return;
  const int32_t count = buf.I32(offset + CLens::kEntryCountAt);
  const int32_t directory = buf.I32(offset + CLens::kDirectoryAt);
  node.Add("directory entries", int64_t{count});
  node.Add("directory offset", int64_t{directory});
  // Returns nothing, so "return refuse(...)" reports the problem and leaves the function in one
  // statement.
  const auto refuse = [&](int64_t at, const std::string& what) {
    walker.Problem(at, what + "; the lens file would be refused");
  };
  if (count <= 0)
    return refuse(offset + CLens::kEntryCountAt,
                  std::to_string(count) + " directory entries (a curve entry is needed)");
  // The directory offset counts from the start of the buffer, so it is compared with the record's
  // own offset; an equal value is refused too.
  if (directory <= offset)
    return refuse(offset + CLens::kDirectoryAt, "directory offset " + std::to_string(directory) +
                                                    " does not follow the record start");
  // Each entry takes three 4-byte words stored as columns: types, offsets and a third column that
  // is not read here. With 2 entries at 100, the types are at 100 and 104, the offsets at 108 and
  // 112, and the directory ends at 124.
  if (!buf.Has(directory, int64_t{count} * 12))
    return refuse(directory, "directory of " + std::to_string(count) + " entries " +
                                 OutsideText(buf, directory));
  // The loader takes the first entry of the curve's type.
  for (int32_t i = 0; i < count; ++i) {
    if (buf.I32(directory + 4 * int64_t{i}) != CSpline::kRecordType) continue;
    Node curve;
    curve.label = "lens curve";
    DescribeSpline(walker, buf, buf.I32(directory + 4 * (int64_t{count} + i)), curve);
    node.children.push_back(std::move(curve));
    return;
  }
  // Reached only when the loop has found no curve entry, since a match returns from inside it.
  refuse(directory, "no directory entry names a curve (type 36)");
}

void DescribeSpline(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  node.offset = offset;
  if (node.label.empty()) node.label = "spline";
  if (!buf.Has(offset, CSpline::kFieldsEnd)) {
    walker.Problem(offset, "spline header (40 bytes) " + OutsideText(buf, offset));
    return;
  }
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const int32_t type = word(CSpline::kTypeAt);
  const int32_t arrays = word(CSpline::kArrayCountAt);
  const int32_t directory = word(CSpline::kDirectoryAt);
  const int32_t n = word(CSpline::kKnotCountAt);
  const int32_t length = word(CSpline::kArrayLengthAt);
  const float domainMin = buf.F32(offset + CSpline::kDomainMinAt);
  const float domainMax = buf.F32(offset + CSpline::kDomainMaxAt);
  // These fields are added before the checks below, so a refused curve still shows the values it
  // was refused for.
  node.Add("type", int64_t{type});
  node.Add("id", int64_t{word(CSpline::kIdAt)});
  node.Add("knot count", int64_t{n});
  node.Add("array length", int64_t{length});
  node.Add("domain min", domainMin);
  node.Add("domain max", domainMax);

  const auto refuse = [&](int64_t at, const std::string& what) {
    walker.Problem(at, what + "; the curve would be refused (a lens keeps its previous curve)");
  };
  if (type != CSpline::kRecordType)
    return refuse(offset, "spline record has type " + std::to_string(type) + ", not 36");
  // This range test has to precede the uses of n + 3: it bounds the sum and the size of the
  // vectors allocated later.
  if (n < CSpline::kMinKnotCount || n > CSpline::kMaxKnotCount)
    return refuse(offset + CSpline::kKnotCountAt,
                  "knot count " + std::to_string(n) + " is out of range");
  // Knots are numbered from 1 to n, and each array holds n + 3 floats: entry 0, the n knots and
  // two more. For n = 5 the array length must be at least 8.
  if (length < n + 3)
    return refuse(offset + CSpline::kArrayLengthAt,
                  "array length " + std::to_string(length) + " is below n + 3");
  // More than four arrays are accepted. The type check below covers all of them, but only the
  // first four are read.
  if (arrays < kArrayCount)
    return refuse(offset + CSpline::kArrayCountAt, std::to_string(arrays) + " arrays, 4 needed");
  if (directory <= offset)
    return refuse(offset + CSpline::kDirectoryAt, "directory offset " + std::to_string(directory) +
                                                      " does not follow the record start");
  if (!buf.Has(directory, int64_t{arrays} * 12))
    return refuse(directory, "array directory " + OutsideText(buf, directory));
  for (int32_t i = 0; i < arrays; ++i) {
    const int32_t t = buf.I32(directory + 4 * int64_t{i});
    if (t != CSpline::kArrayType)
      return refuse(directory + 4 * int64_t{i},
                    "array " + std::to_string(i) + " has type " + std::to_string(t) + ", not 37");
  }

  const int64_t bytes = int64_t{n + 3} * 4;
  std::vector<float> values[kArrayCount];
  static const char* const kNames[kArrayCount] = {"knot x", "knot y", "second derivatives",
                                                  "intervals"};
  for (int k = 0; k < kArrayCount; ++k) {
    // The offset column starts after all the types, so its place depends on the stored array count
    // and not on 4. With 5 arrays and the directory at 40, the first offset is at 60.
    const int32_t at = buf.I32(directory + 4 * (int64_t{arrays} + k));
    // At gives null when the whole array is not inside the buffer. Only n + 3 floats are needed,
    // even when the stored array length is larger.
    const uint8_t* p = buf.At(at, bytes);
    if (!p) return refuse(at, std::string(kNames[k]) + " array " + OutsideText(buf, at));
    values[k].resize(static_cast<size_t>(n) + 3);
    // Copying the bytes avoids reading floats through a pointer that may not be aligned for them.
    std::memcpy(values[k].data(), p, static_cast<size_t>(bytes));
  }

  // What the loaded curve would do: knots must increase and the stored
  // intervals match them, or Evaluate divides by zero or jumps.
  const auto& x = values[0];
  const auto& y = values[1];
  const auto& h = values[3];
  // These checks report without refusing, and each one ends the loop, so at most one problem comes
  // from here and the knots are still listed. The k < n tests leave out the last knot, which has
  // no following knot to compare with.
  for (int32_t k = 1; k <= n; ++k) {
    if (!std::isfinite(x[k]) || !std::isfinite(y[k]) || !std::isfinite(values[2][k])) {
      walker.Problem(offset,
                     "knot " + std::to_string(k) + " holds a value that is not a finite number");
      break;
    }
    // The negated comparison also catches a NaN in the next knot's x, which is then reported as
    // not increasing.
    if (k < n && !(x[k + 1] > x[k])) {
      walker.Problem(offset, "knot x values do not increase at knot " + std::to_string(k));
      break;
    }
    // The difference is taken in double so that float rounding adds nothing to it. The tolerance
    // grows with the interval: for a stored 0.5 it is 1.5e-6, for 99 it is 1e-4.
    if (k < n && std::abs(double{x[k + 1]} - x[k] - h[k]) > 1e-6 * (1 + std::abs(double{h[k]}))) {
      walker.Problem(offset, "stored interval " + std::to_string(k) + " does not match its knots");
      break;
    }
  }
  // Equal ends are accepted here, unlike in the lens's angle range; a NaN is reported.
  if (!(domainMin <= domainMax))
    walker.Problem(offset + CSpline::kDomainMinAt, "domain " + NumberText(domainMin) + " .. " +
                                                       NumberText(domainMax) + " is empty");

  std::string knots, derivatives;
  for (int32_t k = 1; k <= n && k <= kListedKnots; ++k) {
    knots += (k > 1 ? " (" : "(") + NumberText(x[k]) + ", " + NumberText(y[k]) + ")";
    derivatives += (k > 1 ? " " : "") + NumberText(values[2][k]);
  }
  // With 70 knots, 64 are listed and the text ends in "... (6 more)".
  if (n > kListedKnots) {
    knots += " ... (" + std::to_string(n - kListedKnots) + " more)";
    derivatives += " ...";
  }
  node.Add("knots", knots);
  node.Add("second derivatives", derivatives);
}

}  // namespace kv::inspect
