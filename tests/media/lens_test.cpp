/*
 * Checks how a lens maps elevation to a radius, keeps its name unique, copies itself and is stored
 * as bytes. A lens has two stored forms: the scene record written by Save and the standalone file
 * written by SaveStandalone, which also fills an entry of a ChildDirectory. The helpers build one
 * non-default lens, save it in either form and compare two lenses field by field. The tests then
 * read single words at fixed offsets, load the bytes back, or damage one word and load again. A
 * damaged curve is tolerated in a scene record but makes a standalone file fail to load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/CLens.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out because a record may start at an offset that is not aligned for an int32_t.
// The caller must keep at + 4 within the buffer, as nothing is checked here.
int32_t I32At(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
float F32At(const Bytes& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutI32At(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A lens that differs from the defaults in every field.
void MakeFisheye(CLens& lens) {
  lens.SetLensName(u"Fisheye");
  lens.SetLensInfo(u"ring 8mm");
  lens.SetId(17);
  lens.SetAngles(-60.0f, 30.0f);
  lens.SetSetting(0, 4);
  lens.SetSetting(1, 5);
  lens.SetSetting(2, 6);
  const float xs[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
  const float ys[] = {0.0f, 0.3f, 0.55f, 0.85f, 1.0f};
  CSpline curve;
  // A failed ASSERT leaves only this helper; the calling test goes on with a half-filled lens.
  ASSERT_TRUE(curve.SetPoints(xs, ys, 5));
  // The spline is a local variable, so the lens has to keep its own copy for use after this
  // returns.
  ASSERT_TRUE(lens.SetCurve(&curve));
}

void ExpectSameLens(const CLens& a, const CLens& b) {
  EXPECT_EQ(a.GetLensName(), b.GetLensName());
  EXPECT_EQ(a.GetLensInfo(), b.GetLensInfo());
  EXPECT_EQ(a.GetId(), b.GetId());
  EXPECT_EQ(a.GetMinAngle(), b.GetMinAngle());
  EXPECT_EQ(a.GetMaxAngle(), b.GetMaxAngle());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.GetSetting(i), b.GetSetting(i)) << i;
  const CSpline* ca = a.GetCurve();
  const CSpline* cb = b.GetCurve();
  // The counts must match before the arrays are compared, since the byte count below is taken from
  // the first lens and used to read both.
  ASSERT_EQ(ca->GetKnotCount(), cb->GetKnotCount());
  // The arrays hold three entries beyond the knot count, and these are compared as well: 5 knots
  // give (5 + 3) * 4 = 32 bytes.
  const size_t bytes = size_t(ca->GetKnotCount() + 3) * 4;
  EXPECT_EQ(std::memcmp(ca->GetKnotY(), cb->GetKnotY(), bytes), 0);
  EXPECT_EQ(std::memcmp(ca->GetSecondDerivatives(), cb->GetSecondDerivatives(), bytes), 0);
}

// The result starts at file position 0, not at the record, so a record saved at 40 has its first
// word at index 40. Save returns the position just past the record.
Bytes SaveToBytes(const CLens& lens, int32_t offset) {
  CISMemoryFile file;
  const int32_t end = lens.Save(&file, offset);
  EXPECT_EQ(end, offset + lens.GetSavedSize());
  return Bytes(file.GetBuffer(), file.GetBuffer() + end);
}

// Like SaveToBytes, but also checks the directory entry: type 38, the record's offset and size,
// and the index moved on by one.
Bytes SaveStandaloneToBytes(const CLens& lens, int32_t offset) {
  CISMemoryFile file;
  ChildDirectory dir(1);
  const int32_t end = lens.SaveStandalone(&file, offset, &dir);
  EXPECT_GT(end, offset);
  EXPECT_EQ(dir.index, 1);
  EXPECT_EQ(dir.types[0], 38);
  EXPECT_EQ(dir.offsets[0], offset);
  EXPECT_EQ(dir.sizes[0], end - offset);
  return Bytes(file.GetBuffer(), file.GetBuffer() + end);
}

TEST(Lens, DefaultLensMapsItsRangeLinearlyAcrossTheRing) {
  CLens lens;
  EXPECT_EQ(lens.GetLensName(), u"Custom Lens");
  EXPECT_EQ(lens.GetLensInfo(), u"");
  EXPECT_EQ(lens.GetMinAngle(), -45.0f);
  EXPECT_EQ(lens.GetMaxAngle(), 45.0f);
  EXPECT_TRUE(lens.IsValid());

  // With t = (elevation + 45) / 90, code 13 gives q + (1 - q) * t, and code 12 puts 1 - t in place
  // of t. For 22.5 degrees and q = 0.25, t is 0.75 and the radius 0.25 + 0.75 * 0.75 = 0.8125.
  const struct {
    double elevation, q;
    int32_t code;
    double rho;
  } cases[] = {
      // code 13: the minimum angle at the inner edge
      {-45, 0.0, 13, 0.0},
      {0, 0.0, 13, 0.5},
      {45, 0.0, 13, 1.0},
      {-45, 0.25, 13, 0.25},
      {0, 0.25, 13, 0.625},
      {45, 0.25, 13, 1.0},
      {22.5, 0.25, 13, 0.8125},
      // code 12: reversed
      {-45, 0.0, 12, 1.0},
      {0, 0.0, 12, 0.5},
      {45, 0.0, 12, 0.0},
      {-45, 0.25, 12, 1.0},
      {0, 0.25, 12, 0.625},
      {45, 0.25, 12, 0.25},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(lens.ElevationToRadius(c.elevation, c.q, c.code), c.rho, 1e-6)
        << c.elevation << " q=" << c.q << " code " << c.code;
}

TEST(Lens, RadiusIsClampedToTheRing) {
  // Unclamped, this would be 0.25 + 0.75 * 1.5 = 1.375, beyond the outer edge at 1.
  EXPECT_EQ(CLens::RadiusFromCurveValue(1.5, 0.25, 13), 1.0);
  EXPECT_EQ(CLens::RadiusFromCurveValue(-0.5, 0.25, 13), 0.25);
  EXPECT_EQ(CLens::RadiusFromCurveValue(1.5, 0.25, 12), 0.25);
  // Comparisons with NaN are false, so a plain range check could let it through; the result must
  // be the inner edge.
  EXPECT_EQ(CLens::RadiusFromCurveValue(std::nan(""), 0.25, 13), 0.25);
}

TEST(Lens, SetUniqueNamePrefixesUntilTheNameIsFree) {
  CLens a, b, invalid, self;
  a.SetLensName(u"Wide");
  b.SetLensName(u"Copy of Wide");
  invalid.SetLensName(u"Copy of Copy of Wide");
  invalid.GetCurve()->Clear();  // invalid lenses do not hold a name
  // The null entry must be skipped, and the lens being renamed is itself in the list.
  const std::vector<const CLens*> list = {&a, nullptr, &b, &invalid, &self};

  // "Wide" belongs to a and "Copy of Wide" to b. The next candidate is held only by the invalid
  // lens, so it counts as free.
  self.SetUniqueName(u"Wide", &list);
  EXPECT_EQ(self.GetLensName(), u"Copy of Copy of Wide");
  // Its own name does not count against it.
  self.SetUniqueName(u"Copy of Copy of Wide", &list);
  EXPECT_EQ(self.GetLensName(), u"Copy of Copy of Wide");
  self.SetUniqueName(u"Tele", &list);
  EXPECT_EQ(self.GetLensName(), u"Tele");
  // Exact comparison: case matters.
  EXPECT_TRUE(self.IsNameUsed(&list, u"Wide"));
  EXPECT_FALSE(self.IsNameUsed(&list, u"wide"));

  // Without a list the call does nothing, so the name from the previous call stays.
  self.SetUniqueName(u"Wide", nullptr);
  EXPECT_EQ(self.GetLensName(), u"Tele");
}

TEST(Lens, CopyFromAndSetCurve) {
  CLens source;
  MakeFisheye(source);
  CLens target;
  ASSERT_TRUE(target.CopyFrom(&source));
  ExpectSameLens(target, source);

  CLens invalid;
  invalid.GetCurve()->Clear();
  // A refused copy leaves the target as it was, so it still has the name copied before.
  EXPECT_FALSE(target.CopyFrom(&invalid));
  EXPECT_FALSE(target.CopyFrom(nullptr));
  EXPECT_EQ(target.GetLensName(), u"Fisheye");

  // The lens's own curve is refused, just as null is.
  EXPECT_FALSE(target.SetCurve(target.GetCurve()));
  EXPECT_FALSE(target.SetCurve(nullptr));
  CSpline identity;
  ASSERT_TRUE(target.SetCurve(&identity));
  // A default spline has 15 knots, so this count shows that the five fisheye knots were replaced.
  EXPECT_EQ(target.GetCurve()->GetKnotCount(), 15);
}

TEST(Lens, SceneRecordLayout) {
  CLens lens;
  MakeFisheye(lens);
  // A start other than 0 makes offsets counted from the buffer differ from offsets counted from
  // the record.
  const int32_t at = 40;
  const Bytes b = SaveToBytes(lens, at);
  // Sizes in bytes, two per character and without a terminator: 16 and 14. The curve therefore
  // starts at 40 + 112 + 16 + 14 = 182.
  const int32_t info = 2 * 8, name = 2 * 7;  // "ring 8mm", "Fisheye"
  const int32_t curveAt = at + 112 + info + name;
  EXPECT_EQ(I32At(b, at + 0), 112);
  EXPECT_EQ(I32At(b, at + 4), 38);
  EXPECT_EQ(I32At(b, at + 8), 0);
  EXPECT_EQ(I32At(b, at + 12), 0);
  // The whole record with its texts and curve: 112 + 16 + 14 + 264 = 406 bytes, where a curve
  // takes 16 bytes per knot plus 184.
  EXPECT_EQ(I32At(b, at + 16), 112 + info + name + 16 * 5 + 184);
  EXPECT_EQ(I32At(b, at + 20), 17);
  EXPECT_EQ(I32At(b, at + 24), info);
  EXPECT_EQ(I32At(b, at + 28), at + 112);
  EXPECT_EQ(I32At(b, at + 32), name);
  EXPECT_EQ(I32At(b, at + 36), at + 112 + info);
  EXPECT_EQ(F32At(b, at + 40), -60.0f);
  EXPECT_EQ(F32At(b, at + 44), 30.0f);
  EXPECT_EQ(I32At(b, at + 48), 4);
  EXPECT_EQ(I32At(b, at + 56), 6);
  EXPECT_EQ(I32At(b, at + 60), curveAt);
  for (int i = 64; i < 112; i += 4) EXPECT_EQ(I32At(b, at + i), 0) << i;
  EXPECT_EQ(std::memcmp(b.data() + at + 112 + info, u"Fisheye", 14), 0);
  EXPECT_EQ(I32At(b, curveAt + 4), 36);
  EXPECT_EQ(I32At(b, curveAt + 12), curveAt + 88);
}

TEST(Lens, SceneRecordRoundTrip) {
  CLens lens;
  MakeFisheye(lens);
  const int32_t at = 200;
  const Bytes whole = SaveToBytes(lens, at);

  CLens loaded;
  ASSERT_TRUE(loaded.Load(RecordBuffer(whole.data(), whole.size()), at, 0));
  ExpectSameLens(loaded, lens);
  EXPECT_EQ(SaveToBytes(loaded, at), whole);

  // The record alone in a buffer of its own, reached through the base.
  const Bytes part(whole.begin() + at, whole.end());
  CLens rebased;
  // The stored offsets still count from the old buffer, and the base is subtracted from them: the
  // first text was saved at 200 + 112 = 312 and is now found at 112.
  ASSERT_TRUE(rebased.Load(RecordBuffer(part.data(), part.size()), at, at));
  ExpectSameLens(rebased, lens);

  // Empty texts save as size 0 and load as empty strings.
  CLens blank;
  blank.SetLensName(u"");
  const Bytes empty = SaveToBytes(blank, 0);
  CLens back;
  ASSERT_TRUE(back.Load(RecordBuffer(empty.data(), empty.size()), 0, 0));
  EXPECT_EQ(back.GetLensName(), u"");
}

TEST(Lens, SceneRecordRefusalsAndDamagedCurve) {
  CLens lens;
  MakeFisheye(lens);
  const Bytes original = SaveToBytes(lens, 0);
  // Each case overwrites one word of the header. The last size is close to the largest int32_t, so
  // adding it to the name's offset would overflow 32 bits; it has to be refused all the same.
  const struct {
    const char* what;
    size_t field;
    int32_t value;
  } refused[] = {
      {"type 36", 4, 36},
      {"info past the end", 28, int32_t(original.size()) - 2},
      {"name before the buffer", 36, -8},
      {"name size past the end", 32, 0x7FFFFFFE},
  };
  for (const auto& c : refused) {
    Bytes b = original;
    PutI32At(b, c.field, c.value);
    CLens target;
    EXPECT_FALSE(target.Load(RecordBuffer(b.data(), b.size()), 0, 0)) << c.what;
    // Loading into a fresh lens and finding the defaults afterwards shows that nothing was applied
    // before the refusal.
    EXPECT_EQ(target.GetLensName(), u"Custom Lens") << c.what;
    EXPECT_EQ(target.GetMinAngle(), -45.0f) << c.what;
  }
  CLens target;
  // 63 bytes end inside the word at offset 60, so the 112-byte header is incomplete.
  EXPECT_FALSE(target.Load(RecordBuffer(original.data(), 63), 0, 0));
  EXPECT_FALSE(target.Load(RecordBuffer(original.data(), original.size()), 0, -1));

  // A damaged curve keeps its previous state; the header is still applied.
  Bytes b = original;
  const int32_t curveAt = I32At(b, 60);
  PutI32At(b, curveAt + 4, 35);
  ASSERT_TRUE(target.Load(RecordBuffer(b.data(), b.size()), 0, 0));
  EXPECT_EQ(target.GetLensName(), u"Fisheye");
  EXPECT_EQ(target.GetMinAngle(), -60.0f);
  EXPECT_EQ(target.GetCurve()->GetKnotCount(), 15);
  // A curve cut off by the end of the buffer, likewise.
  CLens cut;
  // The curve is the last part of the record, so the missing four bytes are the curve's and the
  // texts remain whole.
  ASSERT_TRUE(cut.Load(RecordBuffer(original.data(), original.size() - 4), 0, 0));
  EXPECT_EQ(cut.GetCurve()->GetKnotCount(), 15);
}

TEST(Lens, StandaloneFileLayoutAndRoundTrip) {
  CLens lens;
  MakeFisheye(lens);
  const Bytes b = SaveStandaloneToBytes(lens, 0);
  const int32_t texts = 2 * (8 + 7);
  // The directory follows the texts, at 112 + 30 = 142. It has one 12-byte entry, and the curve
  // comes after it, so the file is 142 + 12 + 264 = 418 bytes long.
  const int32_t d = 112 + texts;
  const int32_t curveSize = 16 * 5 + 184;
  ASSERT_EQ(b.size(), size_t(d + 12 + curveSize));
  EXPECT_EQ(I32At(b, 0), 112);
  EXPECT_EQ(I32At(b, 4), 38);
  EXPECT_EQ(I32At(b, 8), 1);
  EXPECT_EQ(I32At(b, 12), d);
  EXPECT_EQ(I32At(b, 16), 112 + texts + 12 + curveSize);
  // The scene record stores 16 for this same text because it counts bytes; the two forms must not
  // be read by each other's rule.
  EXPECT_EQ(I32At(b, 24), 8);  // lengths in characters
  EXPECT_EQ(I32At(b, 28), 112);
  EXPECT_EQ(I32At(b, 32), 7);
  EXPECT_EQ(I32At(b, 36), 112 + 16);
  for (int i = 60; i < 112; i += 4) EXPECT_EQ(I32At(b, i), 0) << i;
  // An entry is three words: type, offset and size.
  EXPECT_EQ(I32At(b, d), 36);
  EXPECT_EQ(I32At(b, d + 4), d + 12);
  EXPECT_EQ(I32At(b, d + 8), curveSize);
  EXPECT_EQ(I32At(b, d + 12 + 4), 36);

  CLens loaded;
  ASSERT_TRUE(loaded.LoadStandalone(RecordBuffer(b.data(), b.size()), 38, 0));
  ExpectSameLens(loaded, lens);
  // The second argument is the expected type, and a lens file is refused when it is not 38.
  EXPECT_FALSE(loaded.LoadStandalone(RecordBuffer(b.data(), b.size()), 36, 0));

  // The stream variant writes the same bytes.
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ChildDirectory dir(1);
  ASSERT_EQ(lens.SaveStandalone(stream, 0, &dir), int32_t(b.size()));
  Bytes viaStream(b.size());
  // C requires repositioning between writing to a stream and reading from it.
  std::rewind(stream);
  ASSERT_EQ(std::fread(viaStream.data(), 1, viaStream.size(), stream), viaStream.size());
  std::fclose(stream);
  EXPECT_EQ(viaStream, b);
}

TEST(Lens, StandaloneFileRefusals) {
  CLens lens;
  MakeFisheye(lens);
  const Bytes original = SaveStandaloneToBytes(lens, 0);
  const int32_t d = I32At(original, 12);
  // Here a bad directory or curve entry makes the whole load fail, and the target keeps its
  // default name and 15-knot curve.
  const struct {
    const char* what;
    size_t field;
    int32_t value;
  } cases[] = {
      {"record type", 4, 36},
      {"no entries", 8, 0},
      {"entry count past the end", 8, 0x10000000},
      {"directory at the record", 12, 0},
      {"no curve entry", size_t(d), 37},
      {"curve entry past the end", size_t(d + 4), int32_t(original.size())},
      {"name past the end", 36, int32_t(original.size()) - 4},
  };
  for (const auto& c : cases) {
    Bytes b = original;
    PutI32At(b, c.field, c.value);
    CLens target;
    EXPECT_FALSE(target.LoadStandalone(RecordBuffer(b.data(), b.size()), 38, 0)) << c.what;
    EXPECT_EQ(target.GetLensName(), u"Custom Lens") << c.what;
    EXPECT_EQ(target.GetCurve()->GetKnotCount(), 15) << c.what;
  }
  // Tries every shorter length, from empty to one byte short. The curve ends the file, so even the
  // last byte is needed.
  for (size_t cut = 0; cut < original.size(); ++cut) {
    CLens target;
    EXPECT_FALSE(target.LoadStandalone(RecordBuffer(original.data(), cut), 38, 0)) << cut;
  }

  CISMemoryFile file;
  ChildDirectory full(1);
  // An index equal to the capacity means that no entry is free.
  full.index = 1;
  // A refused save returns the offset it was given, so callers see no bytes added: 0 here and 8
  // for the invalid lens below.
  EXPECT_EQ(lens.SaveStandalone(&file, 0, &full), 0);
  EXPECT_EQ(lens.SaveStandalone(&file, 0, nullptr), 0);
  // The cast selects the CISFile overload; a bare nullptr would fit the FILE overload as well.
  EXPECT_EQ(lens.SaveStandalone(static_cast<CISFile*>(nullptr), 0, &full), 0);
  CLens invalid;
  invalid.GetCurve()->Clear();
  ChildDirectory dir(1);
  EXPECT_EQ(invalid.SaveStandalone(&file, 8, &dir), 8);
  EXPECT_EQ(dir.index, 0);
}

}  // namespace
}  // namespace kv
