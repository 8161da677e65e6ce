#include <gtest/gtest.h>

#include "model/CISObject.h"
#include "model/RecordFormat.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using test::GetI32;
using test::PutI32;
using test::View;

// The smallest persistent class: the common header, a name and the parameters.
class Plain : public CISObject {
 public:
  static constexpr int32_t kHeaderSize = 48;
  int32_t Save(CISFile* file, int32_t offset, void* context, ChildDirectory* dir) const override {
    RecordWriter w(file, offset, kHeaderSize, 9, 9, Id);
    if (!w.Begin()) return offset;
    w.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
    SaveParameters(w, context);
    return w.Finish(dir);
  }
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice*) override {
    rec::Header h;
    if (!rec::ReadCurrentHeader(buffer, offset, h, 9, 9)) return false;
    return LoadObjectFields(buffer, h);
  }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override { return std::make_unique<Plain>(); }
};

std::vector<uint8_t> Save(const CISObject& o) {
  return test::SaveBytes([&](CISFile& f, int32_t at) { return o.Save(&f, at, nullptr, nullptr); });
}

TEST(Object, DefaultsOwnEmptySourceAndList) {
  CISObject o;
  EXPECT_EQ(o.GetId(), -1);
  ASSERT_NE(o.GetDataSource(), nullptr);
  EXPECT_EQ(o.GetDataSource()->GetKind(), 0);
  ASSERT_NE(o.GetParameters(), nullptr);
  EXPECT_EQ(std::u16string(o.GetTooltipFontName()), u"Verdana");
  EXPECT_EQ(o.TooltipBackgroundColour, 0xFFFFFFD2u);
  EXPECT_EQ(o.GetSavedSize(), 112) << "the empty parameter list";
  CISFile* none = nullptr;
  EXPECT_EQ(o.Save(none, 40, nullptr, nullptr), 40);
  EXPECT_FALSE(o.Load(RecordBuffer(), 0, nullptr));
}

TEST(Object, StringAccessorRules) {
  CISObject o;
  EXPECT_FALSE(o.SetName(nullptr));
  EXPECT_EQ(o.GetNameSavedSize(), 0);
  ASSERT_TRUE(o.SetName(u"ab"));
  const char16_t* stored = o.GetName();
  EXPECT_TRUE(o.SetName(o.GetName()));
  EXPECT_EQ(o.GetName(), stored) << "setting the stored pointer changes nothing";
  EXPECT_EQ(o.GetNameSavedSize(), 6);
  EXPECT_FALSE(o.SetName(nullptr));
  EXPECT_EQ(std::u16string(o.GetName()), u"ab");
  o.ClearName();
  EXPECT_EQ(o.GetName(), nullptr);
}

TEST(Object, CloneCopiesIdentityButNotSourceFlagOrTooltipValue1) {
  Plain o;
  o.SetName(u"button");
  o.SetDescription(u"desc");
  o.SetId(42);
  o.SetFlag(1);
  o.TooltipValue1 = 5;
  o.TooltipPadding = 9;
  o.SetTooltipText(u"tip");
  o.GetDataSource()->SetKind(1);
  o.GetDataSource()->SetLocation(u"x.mp4");
  o.AddParameter(3, "\x07\0\0\0", 4, u"N", 1);

  auto clone = o.Clone();
  ASSERT_NE(dynamic_cast<Plain*>(clone.get()), nullptr) << "same class";
  EXPECT_EQ(clone->GetId(), 42);
  EXPECT_EQ(std::u16string(clone->GetName()), u"button");
  EXPECT_NE(clone->GetName(), o.GetName()) << "a copy, not the same string";
  EXPECT_EQ(std::u16string(clone->GetTooltipText()), u"tip");
  EXPECT_EQ(clone->TooltipPadding, 9);
  EXPECT_EQ(clone->GetFlag(), 0);
  EXPECT_EQ(clone->TooltipValue1, 0);
  EXPECT_EQ(clone->GetDataSource()->GetKind(), 0);
  EXPECT_EQ(clone->GetDataSource()->GetLocation(), nullptr);
  ASSERT_EQ(clone->GetParameterCount(), 1);
  EXPECT_NE(clone->GetParameterAt(0), o.GetParameterAt(0));
  EXPECT_FALSE(o.CopyObjectFrom(&o));
  EXPECT_FALSE(o.CopyObjectFrom(nullptr));
}

// A class whose copy fails half-way (after the name): its clone is refused
// rather than handed out half-copied.
class CopiesOnlyTheName : public Plain {
 public:
  bool CopyObjectFrom(const CISObject* other) override {
    if (other) SetName(other->GetName());
    return false;
  }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override {
    return std::make_unique<CopiesOnlyTheName>();
  }
};

TEST(Object, CloneWhoseCopyFailsIsNull) {
  CopiesOnlyTheName o;
  o.SetName(u"half");
  o.SetId(7);
  EXPECT_EQ(o.Clone(), nullptr);
}

TEST(Object, CopyObjectFromCopiesDescriptionAndEveryTooltipValue) {
  // Every copied field differs from its default and from the others, so a
  // field left out or copied into its neighbour shows.
  CISObject source;
  source.SetDescription(u"about");
  source.SetTooltipFontName(u"Face");
  source.TooltipFlag1 = 0;
  source.TooltipBackgroundColour = 0xFF000001;
  source.TooltipTextColour = 0xFF000002;
  source.TooltipBold = 3;
  source.TooltipItalic = 4;
  source.TooltipUnderline = 5;
  source.TooltipStrikeout = 6;
  source.TooltipFontSize = 7;
  source.TooltipFlag2 = 0;
  source.TooltipFrameColour = 0xFF000008;
  source.TooltipValue2 = 9;
  source.TooltipPadding = 10;
  source.TooltipValue1 = 11;
  source.SetFlag(12);
  source.GetDataSource()->SetLocation(u"theirs.mp4");

  CISObject target;
  target.GetDataSource()->SetLocation(u"mine.mp4");
  ASSERT_TRUE(target.CopyObjectFrom(&source));
  ASSERT_NE(target.GetDescription(), nullptr);
  EXPECT_EQ(std::u16string(target.GetDescription()), u"about");
  EXPECT_NE(target.GetDescription(), source.GetDescription()) << "a copy, not the same string";
  EXPECT_EQ(std::u16string(target.GetTooltipFontName()), u"Face");
  EXPECT_EQ(target.TooltipFlag1, 0);
  EXPECT_EQ(target.TooltipBackgroundColour, 0xFF000001u);
  EXPECT_EQ(target.TooltipTextColour, 0xFF000002u);
  EXPECT_EQ(target.TooltipBold, 3);
  EXPECT_EQ(target.TooltipItalic, 4);
  EXPECT_EQ(target.TooltipUnderline, 5);
  EXPECT_EQ(target.TooltipStrikeout, 6);
  EXPECT_EQ(target.TooltipFontSize, 7);
  EXPECT_EQ(target.TooltipFlag2, 0);
  EXPECT_EQ(target.TooltipFrameColour, 0xFF000008u);
  EXPECT_EQ(target.TooltipValue2, 9);
  EXPECT_EQ(target.TooltipPadding, 10);
  // Not copied: the target keeps its own.
  EXPECT_EQ(target.TooltipValue1, 0);
  EXPECT_EQ(target.GetFlag(), 0);
  EXPECT_EQ(std::u16string(target.GetDataSource()->GetLocation()), u"mine.mp4");
}

TEST(Object, CopyObjectFromAnAbsentStringOrListKeepsTheTargets) {
  CISObject source;
  source.SetId(5);
  source.ClearTooltipFontName();
  source.ClearParameters();
  ASSERT_EQ(source.GetName(), nullptr);

  CISObject target;
  target.SetName(u"mine");
  target.SetDescription(u"my description");
  target.SetTooltipText(u"my tip");
  target.SetTooltipFontName(u"My Face");
  target.AddParameter(3, "\x01\0\0\0", 4, u"P", 1);
  ASSERT_TRUE(target.CopyObjectFrom(&source));
  EXPECT_EQ(target.GetId(), 5);
  ASSERT_NE(target.GetName(), nullptr);
  EXPECT_EQ(std::u16string(target.GetName()), u"mine");
  EXPECT_EQ(std::u16string(target.GetDescription()), u"my description");
  EXPECT_EQ(std::u16string(target.GetTooltipText()), u"my tip");
  EXPECT_EQ(std::u16string(target.GetTooltipFontName()), u"My Face");
  ASSERT_EQ(target.GetParameterCount(), 1);
  EXPECT_NE(target.FindParameterByName(u"P"), nullptr);

  // An empty list is a list: it replaces the target's parameters.
  CISObject withEmptyList;
  ASSERT_TRUE(target.CopyObjectFrom(&withEmptyList));
  ASSERT_NE(target.GetParameters(), nullptr);
  EXPECT_EQ(target.GetParameterCount(), 0);
  EXPECT_EQ(std::u16string(target.GetTooltipFontName()), u"Verdana");
}

TEST(Object, SettersStoreCopies) {
  CISObject o;
  CIDataSource src;
  src.SetLocation(u"a.mp4");
  ASSERT_TRUE(o.SetDataSource(&src));
  EXPECT_NE(o.GetDataSource(), &src);
  EXPECT_TRUE(o.SetDataSource(o.GetDataSource()));
  EXPECT_FALSE(o.SetDataSource(nullptr));

  CISParameterList list;
  list.Add(3, "abcd", 4, u"P", 1);
  ASSERT_TRUE(o.SetParameters(&list));
  EXPECT_NE(o.GetParameters(), &list);
  EXPECT_EQ(o.GetParameterCount(), 1);
  o.ClearParameters();
  EXPECT_EQ(o.GetParameterCount(), 0);
  EXPECT_FALSE(o.AddParameter(3, "abcd", 4, u"P", 1)) << "no list to add to";
  EXPECT_EQ(o.FindParameterByName(u"P"), nullptr);
}

TEST(Object, ReleaseAllEmptiesEverything) {
  CISObject o;
  o.SetName(u"n");
  o.ReleaseAll();
  EXPECT_EQ(o.GetName(), nullptr);
  EXPECT_EQ(o.GetTooltipFontName(), nullptr);
  EXPECT_EQ(o.GetParameters(), nullptr);
  EXPECT_EQ(o.GetDataSource(), nullptr);
  EXPECT_EQ(o.GetParametersSavedSize(), 0);
}

TEST(Object, RecordRoundTripWithParameters) {
  Plain o;
  o.SetName(u"state");
  o.SetId(3);
  o.AddParameter(4, u"hi", 6, u"Text", 8);
  const auto bytes = Save(o);
  EXPECT_EQ(GetI32(bytes, rec::kParamOffsetAt), 48 + 12);
  EXPECT_GT(GetI32(bytes, rec::kParamSizeAt), 56);

  Plain loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  EXPECT_EQ(loaded.GetId(), 3);
  EXPECT_EQ(std::u16string(loaded.GetName()), u"state");
  ASSERT_NE(loaded.FindParameterByName(u"Text"), nullptr);
  EXPECT_EQ(Save(loaded), bytes);
}

TEST(Object, BrokenParameterListLeavesAnEmptyList) {
  Plain o;
  o.AddParameter(4, u"hi", 6, u"Text", 8);
  auto bytes = Save(o);
  const int32_t params = GetI32(bytes, rec::kParamOffsetAt);
  PutI32(bytes, params + rec::kTypeAt, 7);
  Plain loaded;
  ASSERT_TRUE(loaded.Load(View(bytes), 0, nullptr));
  ASSERT_NE(loaded.GetParameters(), nullptr);
  EXPECT_EQ(loaded.GetParameterCount(), 0);
}

TEST(Object, TooltipStyleIsOneSharedStructure) {
  CISObject a, b;
  a.TooltipValue1 = 1;
  a.SetTooltipText(u"A");
  a.TooltipFlag1 = 0;
  a.TooltipBackgroundColour = 0xFF000003;
  a.TooltipTextColour = 0xFF000004;
  a.TooltipBold = 1;
  a.TooltipItalic = 2;
  a.TooltipUnderline = 3;
  a.TooltipStrikeout = 4;
  a.TooltipFontSize = 20;
  a.SetTooltipFontName(u"Face");
  a.TooltipFlag2 = 0;
  a.TooltipFrameColour = 0xFF000005;
  a.TooltipValue2 = 6;
  a.TooltipPadding = 7;
  const TooltipStyle* sa = a.GetTooltipStyle();
  EXPECT_EQ(sa->TooltipValue1, 1);
  EXPECT_EQ(sa->TooltipText, a.GetTooltipText()) << "the object's own string";
  EXPECT_EQ(sa->TooltipFlag1, 0);
  EXPECT_EQ(sa->TooltipBackgroundColour, 0xFF000003u);
  EXPECT_EQ(sa->TooltipTextColour, 0xFF000004u);
  EXPECT_EQ(sa->TooltipBold + 10 * sa->TooltipItalic + 100 * sa->TooltipUnderline +
                1000 * sa->TooltipStrikeout,
            4321);
  EXPECT_EQ(sa->TooltipFontSize, 20);
  EXPECT_EQ(sa->TooltipFontName, a.GetTooltipFontName());
  EXPECT_EQ(sa->TooltipFlag2, 0);
  EXPECT_EQ(sa->TooltipFrameColour, 0xFF000005u);
  EXPECT_EQ(sa->TooltipValue2, 6);
  EXPECT_EQ(sa->TooltipPadding, 7);
  const TooltipStyle* sb = b.GetTooltipStyle();
  EXPECT_EQ(sa, sb);
  EXPECT_EQ(sb->TooltipFontSize, 12);
  EXPECT_EQ(sb->TooltipText, nullptr);
}

// An object that shows another object's tooltip, as a control shows its
// current state's: callers holding the base see the other object's.
class ForwardsTooltip : public CISObject {
 public:
  explicit ForwardsTooltip(const CISObject* to) : to_(to) {}
  const TooltipStyle* GetTooltipStyle() const override { return to_->GetTooltipStyle(); }
  const char16_t* GetTooltipText() const override { return to_->GetTooltipText(); }

 private:
  const CISObject* to_;
};

TEST(Object, TooltipStyleAndTextCanBeForwarded) {
  CISObject state;
  state.SetTooltipText(u"Play");
  state.TooltipFontSize = 30;
  ForwardsTooltip control(&state);
  const CISObject& base = control;
  EXPECT_EQ(std::u16string(base.GetTooltipText()), u"Play");
  EXPECT_EQ(base.GetTooltipStyle()->TooltipFontSize, 30);
}

std::vector<uint8_t> LegacyTooltip(int32_t type) {
  std::vector<uint8_t> b(260, 0);
  PutI32(b, 4, type);
  PutI32(b, 44, 10);  // "Arial" in 10 bytes, no terminator
  PutI32(b, 48, 220);
  test::PutU16String(b, 220, u"Arial", false);
  PutI32(b, 52, 14);
  PutI32(b, 56, 1);
  PutI32(b, 60, 2);  // only exactly 1 means true
  PutI32(b, 64, 1);
  PutI32(b, 72, 0);
  PutI32(b, 76, 0);
  PutI32(b, 80, static_cast<int32_t>(0xFF112233));
  PutI32(b, 84, static_cast<int32_t>(0xFF778899));
  PutI32(b, 112, 6);
  PutI32(b, 116, 9);
  PutI32(b, 120, static_cast<int32_t>(0xFF445566));
  PutI32(b, 204, 77);
  PutI32(b, 208, 1);
  return b;
}

TEST(Object, LegacyTooltipFields) {
  CISObject o;
  o.SetTooltipText(u"kept");
  ASSERT_TRUE(o.LoadLegacyTooltip(View(LegacyTooltip(43)), 0, 0));
  EXPECT_EQ(std::u16string(o.GetTooltipFontName()), u"Arial");
  EXPECT_EQ(o.TooltipFontSize, 14);
  EXPECT_EQ(o.TooltipBold, 1);
  EXPECT_EQ(o.TooltipItalic, 0);
  EXPECT_EQ(o.TooltipUnderline, 1);
  EXPECT_EQ(o.TooltipFlag1, 0);
  EXPECT_EQ(o.TooltipFlag2, 0);
  EXPECT_EQ(o.TooltipBackgroundColour, 0xFF112233u);
  EXPECT_EQ(o.TooltipFrameColour, 0xFF778899u);
  EXPECT_EQ(o.TooltipTextColour, 0xFF445566u);
  EXPECT_EQ(o.TooltipPadding, 6);
  EXPECT_EQ(o.TooltipValue2, 9);
  EXPECT_EQ(o.TooltipValue1, 77);
  EXPECT_EQ(std::u16string(o.GetTooltipText()), u"kept") << "text is not read from legacy records";

  CISObject other;
  EXPECT_FALSE(other.LoadLegacyTooltip(View(LegacyTooltip(41)), 0, 0));
  EXPECT_EQ(other.TooltipFontSize, 12) << "unchanged";
  auto cut = LegacyTooltip(42);
  cut.resize(150);
  EXPECT_FALSE(other.LoadLegacyTooltip(View(cut), 0, 0));
  auto farName = LegacyTooltip(42);
  PutI32(farName, 48, 100000);
  EXPECT_FALSE(other.LoadLegacyTooltip(View(farName), 0, 0));
}

TEST(LegacyString, LengthRules) {
  std::vector<uint8_t> b;
  test::PutU16String(b, 0, u"abcdef", false);
  const auto buf = View(b);
  const struct {
    int32_t n;
    std::u16string expect;
    bool present;
  } cases[] = {
      {0, u"", false}, {-4, u"", false}, {1, u"a", true}, {5, u"ab", true}, {12, u"abcdef", true}};
  for (const auto& c : cases) {
    std::optional<std::u16string> out;
    ASSERT_TRUE(rec::ReadLegacyString(buf, c.n, 0, out)) << c.n;
    EXPECT_EQ(out.has_value(), c.present) << c.n;
    if (out) {
      EXPECT_EQ(*out, c.expect) << c.n;
    }
  }
  std::optional<std::u16string> out;
  EXPECT_FALSE(rec::ReadLegacyString(buf, 14, 0, out)) << "past the end";
  EXPECT_FALSE(rec::ReadLegacyString(buf, 2, -2, out));

  // A zero-padded fixed-size field ends at its first zero unit, so its saved
  // size is that of the text and a reload gives the same string.
  std::vector<uint8_t> padded(8, 0);
  test::PutU16String(padded, 0, u"ab", false);
  ASSERT_TRUE(rec::ReadLegacyString(View(padded), 8, 0, out));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, u"ab");
  auto tooltip = LegacyTooltip(42);
  PutI32(tooltip, 44, 16);  // "Arial" and three zero units
  CISObject o;
  ASSERT_TRUE(o.LoadLegacyTooltip(View(tooltip), 0, 0));
  EXPECT_EQ(std::u16string(o.GetTooltipFontName()), u"Arial");
  EXPECT_EQ(o.GetTooltipFontNameSavedSize(), 12);
}

TEST(RecordBuffer, GuardsStopRunawayTrees) {
  std::vector<uint8_t> b(64, 0);
  RecordBuffer buf = View(b);
  EXPECT_FALSE(buf.Has(60, 8));
  EXPECT_FALSE(buf.Has(INT64_MAX - 2, 4));
  EXPECT_TRUE(buf.Has(64, 0));
  RecordBuffer deep = buf;
  for (int i = 0; i <= RecordBuffer::kMaxDepth; ++i) deep = deep.Nested();
  EXPECT_FALSE(deep.EnterRecord()) << "too deep";
  int entered = 0;
  while (buf.EnterRecord() && entered < 1000000) ++entered;
  EXPECT_LT(entered, 1000000) << "the header budget runs out";
  EXPECT_FALSE(buf.Nested().EnterRecord()) << "nested views share the budget";
}

}  // namespace
}  // namespace kv
