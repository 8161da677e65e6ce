#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "media/CSpline.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// Saves the spline at offset into a memory file; returns the bytes 0..end.
Bytes SaveToBytes(const CSpline& s, int32_t offset) {
  CISMemoryFile file;
  const int32_t end = s.Save(&file, offset);
  EXPECT_EQ(end, offset + s.GetSavedSize());
  return Bytes(file.GetBuffer(), file.GetBuffer() + end);
}

int32_t I32At(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutI32At(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

bool SameArrays(const CSpline& a, const CSpline& b) {
  if (a.GetKnotCount() != b.GetKnotCount()) return false;
  const size_t bytes = static_cast<size_t>(a.GetKnotCount() + 3) * 4;
  return std::memcmp(a.GetKnotX(), b.GetKnotX(), bytes) == 0 &&
         std::memcmp(a.GetKnotY(), b.GetKnotY(), bytes) == 0 &&
         std::memcmp(a.GetSecondDerivatives(), b.GetSecondDerivatives(), bytes) == 0 &&
         std::memcmp(a.GetIntervals(), b.GetIntervals(), bytes) == 0;
}

// Knots (0,0) (1,1) (2,0) (3,1) (4,0): the natural spline's second
// derivatives solve M[i-1] + 4 M[i] + M[i+1] = 6 (y[i+1] - 2 y[i] + y[i-1]),
// giving M = (0, -30/7, 36/7, -30/7, 0).
void MakeZigzag(CSpline& s) {
  const float xs[] = {0, 1, 2, 3, 4};
  const float ys[] = {0, 1, 0, 1, 0};
  ASSERT_TRUE(s.SetPoints(xs, ys, 5));
  s.SetDomain(0.0f, 4.0f);
}

TEST(Spline, DefaultIsTheIdentityOnTheUnitInterval) {
  CSpline s;
  EXPECT_TRUE(s.IsValid());
  EXPECT_EQ(s.GetKnotCount(), 15);
  EXPECT_EQ(s.GetId(), -1);
  EXPECT_EQ(s.GetKnotX()[0], 0.0f);
  EXPECT_EQ(s.GetKnotX()[16], 0.0f);
  EXPECT_EQ(s.GetKnotX()[17], 0.0f);
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(s.GetSecondDerivatives()[k], 0.0f) << k;

  const struct {
    float x, y;
  } cases[] = {
      {0.25f, 0.25f},
      {0.0f, 0.0f},
      {1.0f, 1.0f},
      {0.5f, 0.5f},
      {0.9f, 0.9f},
      // outside the domain, or not a number
      {1.5f, 0.0f},
      {-0.1f, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {std::numeric_limits<float>::infinity(), 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(s.Evaluate(c.x), c.y) << c.x;
}

TEST(Spline, NaturalSplineMatchesHandSolvedSystem) {
  CSpline s;
  MakeZigzag(s);
  const float* m = s.GetSecondDerivatives();
  EXPECT_EQ(m[1], 0.0f);
  EXPECT_NEAR(m[2], -30.0 / 7, 1e-6);
  EXPECT_NEAR(m[3], 36.0 / 7, 1e-6);
  EXPECT_NEAR(m[4], -30.0 / 7, 1e-6);
  EXPECT_EQ(m[5], 0.0f);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(s.GetIntervals()[k], 1.0f);

  // Passes through every knot; between knots the cubic term bends the line.
  for (int k = 0; k <= 4; ++k) EXPECT_FLOAT_EQ(s.Evaluate(float(k)), float(k % 2)) << k;
  // x = 0.5: 0.5 + CubicTerm(0.5) * M[2] / 6 = 0.5 + (-0.375)(-30/7)/6.
  EXPECT_NEAR(s.Evaluate(0.5f), 0.5 + 0.375 * 30.0 / 7 / 6, 1e-6);
  EXPECT_NEAR(s.Evaluate(3.5f), 0.5 + 0.375 * 30.0 / 7 / 6, 1e-6);
  EXPECT_EQ(s.Evaluate(4.01f), 0.0f);
}

TEST(Spline, UnequalIntervalsMatchHandSolvedSystem) {
  // Intervals 1, 2, 1, 3, 2: each row of the system
  //   h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1]
  //     = 6 ((y[i+1] - y[i]) / h[i] - (y[i] - y[i-1]) / h[i-1])
  // has different neighbouring intervals, so an interval taken from the
  // wrong side (in the right-hand side, the elimination, the back
  // substitution or the evaluation) changes the numbers.
  const float xs[] = {0, 1, 3, 4, 7, 9};
  const float ys[] = {0, 2, 1, 3, 0, 1};
  CSpline s;
  ASSERT_TRUE(s.SetPoints(xs, ys, 6));
  s.SetDomain(0.0f, 9.0f);
  const float wantIntervals[] = {1, 2, 1, 3, 2};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(s.GetIntervals()[k], wantIntervals[k - 1]) << k;

  const double wantM[] = {0, -2196.0 / 553, 4881.0 / 1106, -1956.0 / 553, 2169.0 / 1106, 0};
  const float* m = s.GetSecondDerivatives();
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(m[k], wantM[k - 1], 1e-5) << k;

  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(s.Evaluate(xs[k]), ys[k]) << xs[k];
  const struct {
    float x;
    double y;
  } inside[] = {
      {0.5f, 2761.0 / 2212},    // first interval (h = 1, next h = 2)
      {2.0f, 6147.0 / 4424},    // the middle of the interval of length 2
      {3.5f, 34423.0 / 17696},  // between two longer neighbours
      {5.5f, 6033.0 / 2528},    // the interval of length 3
      {8.0f, 43.0 / 4424},      // the last interval
  };
  for (const auto& c : inside) EXPECT_NEAR(s.Evaluate(c.x), c.y, 1e-5) << c.x;
}

TEST(Spline, SetPointsRefusesBadInputAndKeepsTheCurve) {
  CSpline s;
  const float xs[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  const float flat[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  const float repeated[] = {0.0f, 0.25f, 0.25f, 0.75f, 1.0f};
  const float nan[] = {0.0f, 0.25f, std::nanf(""), 0.75f, 1.0f};
  EXPECT_FALSE(s.SetPoints(xs, flat, 4));  // four points are too few
  EXPECT_FALSE(s.SetPoints(nullptr, flat, 5));
  EXPECT_FALSE(s.SetPoints(xs, nullptr, 5));
  EXPECT_FALSE(s.SetPoints(repeated, flat, 5));  // x must increase strictly
  EXPECT_FALSE(s.SetPoints(nan, flat, 5));
  EXPECT_EQ(s.GetKnotCount(), 15);
  EXPECT_FLOAT_EQ(s.Evaluate(0.25f), 0.25f);

  ASSERT_TRUE(s.SetPoints(xs, flat, 5));
  EXPECT_EQ(s.GetKnotCount(), 5);
  EXPECT_FLOAT_EQ(s.Evaluate(0.3f), 0.5f);
}

TEST(Spline, SetPointsFromListScalesEachPoint) {
  CSpline s;
  const std::vector<SplinePoint> points = {{0, 0}, {25, 50}, {50, 100}, {75, 150}, {100, 200}};
  EXPECT_FALSE(s.SetPointsFromList(nullptr, 100, 200));
  EXPECT_FALSE(s.SetPointsFromList(&points, 0, 200));
  EXPECT_FALSE(s.SetPointsFromList(&points, 100, -1));
  const std::vector<SplinePoint> four(points.begin(), points.begin() + 4);
  EXPECT_FALSE(s.SetPointsFromList(&four, 100, 200));
  EXPECT_EQ(s.GetKnotCount(), 15);

  ASSERT_TRUE(s.SetPointsFromList(&points, 100, 200));
  EXPECT_EQ(s.GetKnotCount(), 5);
  EXPECT_EQ(s.GetKnotX()[2], 0.25f);
  EXPECT_EQ(s.GetKnotY()[5], 1.0f);
  EXPECT_FLOAT_EQ(s.Evaluate(0.6f), 0.6f);
}

TEST(Spline, CopyFromTakesCurveAndDomainButKeepsId) {
  CSpline source;
  MakeZigzag(source);
  source.SetId(7);
  CSpline target;
  target.SetId(3);
  ASSERT_TRUE(target.CopyFrom(&source));
  EXPECT_TRUE(SameArrays(target, source));
  EXPECT_EQ(target.GetDomainMax(), 4.0f);
  EXPECT_EQ(target.GetId(), 3);

  CSpline invalid;
  invalid.Clear();
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_FALSE(target.CopyFrom(&invalid));
  EXPECT_FALSE(target.CopyFrom(nullptr));
  EXPECT_EQ(target.GetKnotCount(), 5);
  EXPECT_EQ(invalid.Evaluate(0.5f), 0.0f);
}

TEST(Spline, RecordLayout) {
  CSpline s;
  s.SetId(42);
  const int32_t at = 100;
  const Bytes b = SaveToBytes(s, at);
  const int32_t n = 15, len = n + 3;
  ASSERT_EQ(b.size(), size_t(at + 16 * n + 184));
  EXPECT_EQ(I32At(b, at + 0), 88);
  EXPECT_EQ(I32At(b, at + 4), 36);
  EXPECT_EQ(I32At(b, at + 8), 4);
  EXPECT_EQ(I32At(b, at + 12), at + 88);
  EXPECT_EQ(I32At(b, at + 16), 16 * n + 184);
  EXPECT_EQ(I32At(b, at + 20), 42);
  EXPECT_EQ(I32At(b, at + 24), n);
  EXPECT_EQ(I32At(b, at + 28), len);
  for (int i = 40; i < 88; i += 4) EXPECT_EQ(I32At(b, at + i), 0) << i;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(I32At(b, at + 88 + 4 * k), 37);
    EXPECT_EQ(I32At(b, at + 104 + 4 * k), at + 136 + k * 4 * len);
    EXPECT_EQ(I32At(b, at + 120 + 4 * k), 4 * len);
  }
  float knot2;
  std::memcpy(&knot2, b.data() + at + 136 + 2 * 4, 4);
  EXPECT_EQ(knot2, 1.0f / 14.0f);
}

TEST(Spline, SaveThenLoadIsBitExactAndEvaluatesIdentically) {
  CSpline s;
  MakeZigzag(s);
  s.SetId(9);
  const Bytes first = SaveToBytes(s, 24);

  CSpline loaded;
  ASSERT_TRUE(loaded.Load(RecordBuffer(first.data(), first.size()), 24, 0));
  EXPECT_TRUE(SameArrays(loaded, s));
  EXPECT_EQ(loaded.GetId(), 9);
  EXPECT_EQ(loaded.GetDomainMin(), 0.0f);
  EXPECT_EQ(loaded.GetDomainMax(), 4.0f);
  for (float x = -0.5f; x <= 4.5f; x += 0.0625f) {
    const float a = s.Evaluate(x), b = loaded.Evaluate(x);
    EXPECT_EQ(std::memcmp(&a, &b, 4), 0) << x;
  }
  EXPECT_EQ(SaveToBytes(loaded, 24), first);
}

TEST(Spline, LoadAppliesTheBaseToEveryOffset) {
  CSpline s;
  MakeZigzag(s);
  const int32_t at = 1000;
  const Bytes whole = SaveToBytes(s, at);
  // Only the record, placed 16 bytes into a new buffer: base = at - 16.
  Bytes part(16 + whole.size() - at, 0xEE);
  std::copy(whole.begin() + at, whole.end(), part.begin() + 16);
  CSpline loaded;
  ASSERT_TRUE(loaded.Load(RecordBuffer(part.data(), part.size()), at, at - 16));
  EXPECT_TRUE(SameArrays(loaded, s));
  EXPECT_FALSE(loaded.Load(RecordBuffer(part.data(), part.size()), at, -1));
}

TEST(Spline, DamagedRecordsAreRefusedAndChangeNothing) {
  CSpline good;
  MakeZigzag(good);
  const int32_t at = 8;
  const Bytes original = SaveToBytes(good, at);
  const int32_t dir = at + 88;

  struct Damage {
    const char* what;
    size_t field;
    int32_t value;
  };
  const Damage cases[] = {
      {"record type", at + 4, 38},
      {"knot count four", at + 24, 4},
      {"knot count negative", at + 24, -5},
      {"knot count absurd", at + 24, 0x7FFFFFFF},
      {"array length below n + 3", at + 28, 7},
      {"three arrays", at + 8, 3},
      {"array count overflows the directory", at + 8, 0x40000000},
      {"directory at the record", at + 12, at},
      {"directory past the end", at + 12, 0x7FFFFF00},
      {"type array holds 36", size_t(dir + 8), 36},
      {"array past the end", size_t(dir + 16 + 12), int32_t(original.size()) - 8},
      {"array before the buffer", size_t(dir + 16), -4},
  };
  for (const auto& c : cases) {
    Bytes b = original;
    PutI32At(b, c.field, c.value);
    CSpline s;
    s.SetId(5);
    EXPECT_FALSE(s.Load(RecordBuffer(b.data(), b.size()), at, 0)) << c.what;
    EXPECT_EQ(s.GetKnotCount(), 15) << c.what;
    EXPECT_EQ(s.GetId(), 5) << c.what;
  }

  // Every truncation leaves some part of the record outside the buffer.
  for (size_t cut = 0; cut < original.size(); ++cut) {
    CSpline s;
    EXPECT_FALSE(s.Load(RecordBuffer(original.data(), cut), at, 0)) << cut;
  }

  CSpline s;
  EXPECT_FALSE(s.Load(RecordBuffer(), 0, 0));
  EXPECT_FALSE(s.Load(RecordBuffer(original.data(), original.size()), -1, 0));
  EXPECT_FALSE(s.LoadStandalone(RecordBuffer(original.data(), original.size()), 38, at));
  EXPECT_TRUE(s.LoadStandalone(RecordBuffer(original.data(), original.size()), 36, at));
}

TEST(Spline, SaveRefusesWhatItCannotWrite) {
  CSpline invalid;
  invalid.Clear();
  CISMemoryFile file;
  EXPECT_EQ(invalid.Save(&file, 16), 16);
  EXPECT_EQ(invalid.GetValidSavedSize(), 0);

  CSpline s;
  EXPECT_EQ(s.Save(nullptr, 16), 16);
  EXPECT_EQ(s.Save(&file, -4), -4);
  EXPECT_EQ(s.GetValidSavedSize(), 16 * 15 + 184);

  ChildDirectory counting(0);
  EXPECT_EQ(s.Save(&file, 0, &counting), s.GetSavedSize());
  EXPECT_EQ(counting.index, 1);  // counted even without room to record it
}

TEST(Spline, StandaloneSaversRecordTheirEntryAndAgree) {
  CSpline s;
  MakeZigzag(s);
  const int32_t at = 12;

  ChildDirectory full(1);
  full.index = 1;
  ChildDirectory none(0);
  CISMemoryFile file;
  EXPECT_EQ(s.SaveStandalone(&file, at, nullptr), at);
  EXPECT_EQ(s.SaveStandalone(&file, at, &full), at);
  EXPECT_EQ(s.SaveStandalone(&file, at, &none), at);

  ChildDirectory dir(2);
  dir.index = 1;
  const int32_t end = s.SaveStandalone(&file, at, &dir);
  ASSERT_EQ(end, at + s.GetSavedSize());
  EXPECT_EQ(dir.index, 2);
  EXPECT_EQ(dir.types[1], 36);
  EXPECT_EQ(dir.offsets[1], at);
  EXPECT_EQ(dir.sizes[1], s.GetSavedSize());
  const Bytes viaFile(file.GetBuffer() + at, file.GetBuffer() + end);

  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ChildDirectory streamDir(1);
  ASSERT_EQ(s.SaveStandalone(stream, at, &streamDir), end);
  EXPECT_EQ(streamDir.sizes[0], s.GetSavedSize());
  Bytes viaStream(viaFile.size());
  std::fseek(stream, at, SEEK_SET);
  ASSERT_EQ(std::fread(viaStream.data(), 1, viaStream.size(), stream), viaStream.size());
  std::fclose(stream);
  EXPECT_EQ(viaStream, viaFile);
  const Bytes plain = SaveToBytes(s, at);
  EXPECT_EQ(viaFile, Bytes(plain.begin() + at, plain.end()));
}

}  // namespace
}  // namespace kv
