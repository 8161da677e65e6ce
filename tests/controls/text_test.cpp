// Text lines, text-line lists and the text field: colours, the measuring
// estimate, splitting at line feeds, records, and where the text lands on
// the headless device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/CISComponentList.h"
#include "controls/CISEditableTextField.h"
#include "controls/CISTextLine.h"
#include "controls/CISTextLineList.h"
#include "controls/ControlFactory.h"
#include "controls/DefaultFont.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/HeadlessDevice.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBlack = 0xFF000000;

template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes(
      [&](CISMemoryFile& f, int32_t at) { return object.Save(&f, at, nullptr, nullptr); });
}

// The process-wide default font for the test's duration.
class WithDefaultFont : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultFont::Set(DefaultFont::Create());
    if (!DefaultFont::Get()) GTEST_SKIP() << "no font face installed";
  }
  void TearDown() override { DefaultFont::Reset(); }
  static TextMetrics Metrics() { return DefaultFont::Get()->GetTextMetrics(); }
};

struct TextCanvas {
  GraphicsDevice& device;
  SpriteBatch sprites;
  explicit TextCanvas(GraphicsDevice& d) : device(d), sprites(d) {
    device.BeginScene();
    device.Clear(kClearTarget, kBlack, 1.0f, 0);
    sprites.Begin();
  }
  test::Frame Finish() {
    sprites.End();
    device.EndScene();
    return test::ReadFrame(device);
  }
};

// What was drawn over the black background: the bounding box of every pixel
// that is not black, and the brightest value of each channel.
struct Ink {
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  uint8_t maxR = 0, maxG = 0, maxB = 0;
  bool Any() const { return right >= 0; }
};

Ink InkIn(const test::Frame& f, Rect area = {0, 0, INT32_MAX, INT32_MAX}) {
  Ink ink;
  for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, f.height); ++y)
    for (int32_t x = std::max(area.left, 0); x < std::min(area.right, f.width); ++x) {
      const test::Pixel p = f.At(x, y);
      if (p.r == 0 && p.g == 0 && p.b == 0) continue;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
      ink.maxR = std::max(ink.maxR, p.r);
      ink.maxG = std::max(ink.maxG, p.g);
      ink.maxB = std::max(ink.maxB, p.b);
    }
  return ink;
}

// --- colour and text without a device ---------------------------------------

TEST(TextLine, ColourBytes) {
  struct Case {
    float r, g, b, a;
    uint32_t argb;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 0xFFFFFFFF},
      {1, 0, 0, 0.5f, 0x80FF0000},         // 0.5 x 255 + 0.5 = 128
      {2.0f, -1.0f, 0.2f, 1, 0xFFFF0033},  // outside 0..1 clamps; 0.2 x 255 + 0.5 = 51.5
      {0.0019f, 0, 0, 1, 0xFF000000},      // 0.48 + 0.5 truncates to 0
  };
  for (const Case& c : cases) EXPECT_EQ(ColourToArgb(c.r, c.g, c.b, c.a), c.argb);

  CISTextLine line;
  EXPECT_EQ(line.GetColour().Argb(), 0xFFFFFFFFu);  // opaque white
  line.SetColour(2.0f, -1.0f, 0.5f, 1.0f);
  EXPECT_EQ(line.GetColour().Red, 2.0f);  // stored unchanged
  EXPECT_EQ(line.GetColour().Green, -1.0f);
}

TEST(TextLine, CharactersAndCopies) {
  CISTextLine line;
  EXPECT_FALSE(line.SetText(nullptr));
  EXPECT_EQ(line.GetLength(), 0);
  EXPECT_EQ(line.GetCharAt(0), 0);
  ASSERT_TRUE(line.SetText(u"abc"));
  EXPECT_EQ(line.GetLength(), 3);
  EXPECT_EQ(line.GetCharAt(2), u'c');
  for (int32_t index : {-1, 3, 100}) {
    EXPECT_EQ(line.GetCharAt(index), 0);
    EXPECT_EQ(std::u16string(line.GetCharPointer(index)), u"");
  }
  EXPECT_EQ(std::u16string(line.GetCharPointer(1)), u"bc");

  line.SetName(u"caption");
  line.SetColour(0, 1, 0, 1);
  line.SetPlacement({3, 4, 50, 10});
  auto clone = line.CloneComponent();
  auto* copy = dynamic_cast<CISTextLine*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy->GetText()), u"abc");
  EXPECT_NE(copy->GetText(), line.GetText());
  EXPECT_EQ(copy->GetColour().Argb(), 0xFF00FF00u);
  EXPECT_EQ(copy->Placement(), line.Placement());
  EXPECT_EQ(std::u16string(copy->GetName()), u"caption");

  // A line without text copies too: the copy loses its text, keeps the rest.
  CISTextLine empty;
  empty.SetName(u"blank");
  EXPECT_TRUE(copy->CopyTextLine(&empty));
  EXPECT_EQ(copy->GetText(), nullptr);
  EXPECT_EQ(std::u16string(copy->GetName()), u"blank");
  EXPECT_FALSE(copy->CopyTextLine(copy));
  CISComponent plain;
  EXPECT_FALSE(copy->CopyFrom(&plain));
}

struct SplitCase {
  const char16_t* text;
  bool taken;
  std::vector<std::optional<std::u16string>> lines;  // nullopt: a line without text
};

TEST(TextLineList, SplitsAtLineFeeds) {
  const SplitCase cases[] = {
      {u"Play\r\nPause", true, {u"Play", u"Pause"}},
      {u"Play\r\n", true, {u"Play", u" "}},
      {u"a\nb", true, {std::nullopt, u"b"}},  // the unit before a line feed is dropped
      {u"x\r\n\r\ny", true, {u"x", std::nullopt, u"y"}},
      {u"\nABC", true, {std::nullopt, u"ABC"}},  // text after a leading line feed stays
      {u"one", true, {u"one"}},
      {u"", false, {u"old"}},
      {nullptr, false, {u"old"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::u16string_view(c.text).size())
                        : std::string("null"));
    CISTextLineList list;
    list.SetText(u"old");
    EXPECT_EQ(list.SetText(c.text), c.taken);
    ASSERT_EQ(list.GetLineCount(), static_cast<int32_t>(c.lines.size()));
    for (int32_t i = 0; i < list.GetLineCount(); ++i) {
      const char16_t* text = list.GetLineAt(i)->GetText();
      const auto& want = c.lines[static_cast<size_t>(i)];
      if (!want) {
        EXPECT_EQ(text, nullptr) << "line " << i;
      } else {
        ASSERT_NE(text, nullptr) << "line " << i;
        EXPECT_EQ(std::u16string(text), *want) << "line " << i;
      }
    }
  }
}

TEST(TextLineList, OwnershipAndLookups) {
  CISTextLineList list;
  auto* a = new CISTextLine;
  a->SetName(u"a");
  a->SetId(7);
  auto* b = new CISTextLine;
  b->SetName(u"b");
  CISTextLine* pair[] = {a, b, nullptr};
  EXPECT_TRUE(list.AddLines(pair, 3));  // the null entry is refused alone
  EXPECT_FALSE(list.AddLine(a));        // held already
  EXPECT_FALSE(list.AddLines(nullptr, 2));
  EXPECT_EQ(list.GetLineCount(), 2);
  int32_t index = 5;
  EXPECT_EQ(list.FindLineByName(u"b", &index), b);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.FindLineByName(u"B", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.FindLineById(7, &index), a);
  EXPECT_EQ(list.FindLineById(99, &index), nullptr);
  EXPECT_EQ(index, -1);
  CISComponent parent;
  list.SetLinesParent(&parent);
  EXPECT_EQ(b->GetParent(), &parent);

  CISTextLineList copy;
  copy.SetText(u"gone");
  ASSERT_TRUE(copy.CopyFrom(&list));
  ASSERT_EQ(copy.GetLineCount(), 2);
  EXPECT_NE(copy.GetLineAt(0), a);
  EXPECT_EQ(std::u16string(copy.GetLineAt(1)->GetName()), u"b");
  EXPECT_FALSE(copy.CopyFrom(&copy));

  EXPECT_TRUE(list.RemoveLine(a));
  EXPECT_FALSE(list.RemoveLine(a));
  EXPECT_FALSE(list.ContainsLine(a));
  EXPECT_EQ(list.GetLineAt(1), nullptr);
  list.ReleaseAll();
  EXPECT_EQ(list.GetLineCount(), 0);
}

// --- records -------------------------------------------------------------------

TEST(TextRecords, LinesAndListsRoundTripToIdenticalBytes) {
  CISTextLine line;
  line.SetName(u"title");
  line.SetId(3);
  line.SetText(u"Kestrava");
  line.SetPlacement({10, 20, 100, 24});
  line.SetDesignPlacement({11, 21, 101, 25});
  line.Anchors = {1, 0, 1, 0};
  line.SetColour(1, 0, 0, 1);  // not saved
  const Bytes first = Saved(line);
  ASSERT_GE(first.size(), 128u);
  // Every field where the stored layout puts it, the offsets written out as
  // numbers; after the header: the name, the text, the parameter list.
  const test::I32At fields[] = {
      {8, 128},                                  // header size
      {12, 1},                                   // record type: component
      {16, 14},                                  // kind: text line
      {20, 3},                                   // id
      {24, 12},                                  // name size: "title" and its terminator
      {28, 128},                                 // the name right after the header
      {32, 128 + 12 + 18},                       // the parameter list after the text
      {40, static_cast<int32_t>(first.size())},  // total size
      {56, 14},                                  // component type again
      {64, 11},                                  // design rectangle: x
      {68, 21},                                  // y
      {72, 101},                                 // width
      {76, 25},                                  // height
      {80, 10},                                  // rectangle: x
      {84, 20},                                  // y
      {88, 100},                                 // width
      {92, 24},                                  // height
      {120, 18},                                 // text size: 8 units and the terminator
      {124, 128 + 12},                           // the text right after the name
  };
  EXPECT_EQ(test::MisplacedI32s(first, fields), "");
  EXPECT_EQ((Bytes{first[112], first[113], first[114], first[115]}), (Bytes{1, 0, 1, 0}));
  EXPECT_LE(static_cast<int32_t>(first.size()), line.GetSavedSize());

  auto loaded = ControlFactory().CreateComponent(kComponentTextLine);
  ASSERT_TRUE(loaded->Load(test::View(first), 0, nullptr));
  auto* l = static_cast<CISTextLine*>(loaded.get());
  EXPECT_EQ(std::u16string(l->GetText()), u"Kestrava");
  EXPECT_EQ(l->GetColour().Argb(), 0xFFFFFFFFu);
  EXPECT_EQ(l->GetFont(), nullptr);
  EXPECT_EQ(l->Placement(), line.Placement());
  EXPECT_EQ(Saved(*l), first);

  // Refused: another kind, a block type that disagrees, an old version.
  for (auto [field, value] : {std::pair<int32_t, int32_t>{rec::kKindAt, 15}, {56, 15}}) {
    Bytes bad = first;
    test::PutI32(bad, static_cast<size_t>(field), value);
    CISTextLine fresh;
    fresh.SetText(u"kept");
    EXPECT_FALSE(fresh.Load(test::View(bad), 0, nullptr)) << field;
    EXPECT_EQ(std::u16string(fresh.GetText()), u"kept");
  }
  Bytes old = first;
  test::PutF32(old, rec::kVersionAt, 2.9f);
  EXPECT_FALSE(CISTextLine().Load(test::View(old), 0, nullptr));

  CISTextLineList list;
  list.SetName(u"lines");
  list.SetText(u"first\r\nsecond\r\n\r\nfourth");
  const Bytes listBytes = Saved(list);
  EXPECT_EQ(test::GetI32(listBytes, rec::kChildCountAt), 4);
  EXPECT_EQ(test::GetI32(listBytes, rec::kChildBytesAt), 0);
  EXPECT_LE(static_cast<int32_t>(listBytes.size()), list.GetSavedSize());
  CISTextLineList again;
  again.SetText(u"kept in front");
  ASSERT_TRUE(again.Load(test::View(listBytes), 0, nullptr));
  ASSERT_EQ(again.GetLineCount(), 5);  // loading appends
  EXPECT_EQ(std::u16string(again.GetLineAt(0)->GetText()), u"kept in front");
  EXPECT_EQ(std::u16string(again.GetLineAt(2)->GetText()), u"second");
  EXPECT_EQ(again.GetLineAt(3)->GetText(), nullptr);
  again.RemoveLine(again.GetLineAt(0));
  EXPECT_EQ(Saved(again), listBytes);
}

TEST(TextRecords, HostileRecordsFailCleanly) {
  CISTextLineList list;
  list.SetText(u"a\r\nb");
  const Bytes good = Saved(list);
  // Every truncation loads or fails, never reads outside.
  for (size_t n = 0; n < good.size(); n += 3) {
    CISTextLineList l;
    l.Load(RecordBuffer(good.data(), n), 0, nullptr);
    CISTextLine t;
    t.Load(RecordBuffer(good.data(), n), 60, nullptr);
  }
  Bytes huge = good;
  test::PutI32(huge, rec::kChildCountAt, 1 << 28);  // more entries than bytes
  CISTextLineList l;
  EXPECT_FALSE(l.Load(test::View(huge), 0, nullptr));
  EXPECT_EQ(l.GetLineCount(), 0);

  // Entry 0 of another kind is skipped; entry 1 points back at the list
  // itself, which is no line. A line whose text has no terminator inside
  // the buffer is refused.
  Bytes self = good;
  const int32_t dir = test::GetI32(self, rec::kDirectoryOffsetAt);
  test::PutI32(self, static_cast<size_t>(dir + 2 * 4), 0);          // kinds[0]
  test::PutI32(self, static_cast<size_t>(dir + 2 * 2 * 4 + 4), 0);  // offsets[1]
  ASSERT_TRUE(l.Load(test::View(self), 0, nullptr));
  EXPECT_EQ(l.GetLineCount(), 0);
  const int32_t second = test::GetI32(good, static_cast<size_t>(dir + 4 * 2 * 2 + 4));
  Bytes open = good;
  open.resize(static_cast<size_t>(test::GetI32(good, static_cast<size_t>(second) + 124)) + 2);
  open[open.size() - 2] = 'b';
  open[open.size() - 1] = 0;  // "b" without its terminator, at the very end
  CISTextLine t;
  EXPECT_FALSE(t.Load(test::View(open), second, nullptr));
}

TEST(TextRecords, AFieldRecordLoadsNoComponent) {
  // The field writes nothing; a list that names a kind-12 record drops it.
  CISEditableTextField field;
  EXPECT_EQ(Saved(field), Bytes());
  CISComponentList list;
  list.Add(std::make_unique<CISTextLine>());
  list.Add(std::make_unique<CISTextLine>());
  Bytes bytes = Saved(list);
  const int32_t dir = test::GetI32(bytes, rec::kDirectoryOffsetAt);
  const int32_t second = test::GetI32(bytes, static_cast<size_t>(dir + 2 * 2 * 4 + 4));
  test::PutI32(bytes, static_cast<size_t>(dir + 2 * 4 + 4), kComponentEditableTextField);
  test::PutI32(bytes, static_cast<size_t>(second) + rec::kKindAt, kComponentEditableTextField);
  test::PutI32(bytes, static_cast<size_t>(second) + 56, kComponentEditableTextField);
  CISComponentList loaded;
  loaded.SetFactory(&ControlFactory());
  ASSERT_TRUE(loaded.Load(test::View(bytes), 0, nullptr));
  ASSERT_EQ(loaded.GetCount(), 1);
  EXPECT_EQ(loaded.GetAt(0)->GetComponentType(), kComponentTextLine);
  EXPECT_NE(ControlFactory().CreateComponent(kComponentEditableTextField), nullptr);
}

// --- measuring and drawing ---------------------------------------------------------

TEST_F(WithDefaultFont, MeasuringIsAnEstimateFromTheMetrics) {
  const TextMetrics tm = Metrics();
  ASSERT_GT(tm.aveCharWidth, 0);
  CISTextLine line;
  int32_t w = -1, h = -1;
  line.MeasureText(DefaultFont::Get(), &w, &h);  // no text
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  line.SetText(u"0123456789");
  line.MeasureText(nullptr, &w, &h);
  EXPECT_EQ(w, 0);
  line.MeasureText(DefaultFont::Get(), &w, &h);
  EXPECT_EQ(w, (tm.aveCharWidth + tm.overhang) * 13);
  EXPECT_EQ(h, tm.height);
  EXPECT_EQ(tm.height, 20);  // the default font's cell is 20 pixels

  CISTextLineList list;
  list.SetText(u"0123456789\r\nab");
  list.MeasureLines(DefaultFont::Get(), &w, &h);
  EXPECT_EQ(w, (tm.aveCharWidth + tm.overhang) * 13);
  EXPECT_EQ(h, 2 * tm.height);
  CISTextLineList none;
  none.MeasureLines(DefaultFont::Get(), &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(WithDefaultFont, ALineLandsAtItsCornerInItsColour) {
  KV_HEADLESS_DEVICE(device, 200, 80);
  const TextMetrics tm = Metrics();
  struct Case {
    const char* what;
    float r, g, b, a;
    uint8_t wantR, wantG, wantB;  // brightest ink over black
  };
  const Case cases[] = {
      {"default white", 1, 1, 1, 1, 255, 255, 255},
      {"half-transparent red", 1, 0, 0, 0.5f, 128, 0, 0},
      {"out-of-range components clamp", 0, 2.0f, -3.0f, 1, 0, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CISTextLine line;
    line.SetText(u"HHHH");
    line.SetPlacement({30, 12, 5, 5});  // the text is not clipped to the rectangle
    line.SetColour(c.r, c.g, c.b, c.a);
    TextCanvas canvas(*device);
    EXPECT_TRUE(line.Render(&canvas.sprites, 20, 10, 0xFF0000FF));
    const Ink ink = InkIn(canvas.Finish());
    ASSERT_TRUE(ink.Any());
    // The glyphs start at the corner (50, 22), within a side bearing, and
    // stay inside one line height below it.
    EXPECT_GE(ink.left, 50);
    EXPECT_LE(ink.left, 50 + 3);
    EXPECT_GE(ink.top, 22);
    EXPECT_LE(ink.top, 22 + tm.internalLeading + 3);
    EXPECT_LE(ink.bottom, 22 + tm.height);
    EXPECT_GT(ink.right, 50 + 20);  // wider than 5 pixels: unclipped
    EXPECT_NEAR(ink.maxR, c.wantR, 1);
    EXPECT_NEAR(ink.maxG, c.wantG, 1);
    EXPECT_NEAR(ink.maxB, c.wantB, 1);
  }

  CISTextLine line;
  EXPECT_FALSE(line.Render(nullptr, 0, 0, 0));  // no text
  line.SetText(u"x");
  line.SetHidden(1);
  EXPECT_FALSE(line.Render(nullptr, 0, 0, 0));
  line.SetHidden(0);
  DefaultFont::Reset();  // no font at all: nothing drawn
  TextCanvas canvas(*device);
  EXPECT_FALSE(line.Render(&canvas.sprites, 0, 0, 0));
  EXPECT_FALSE(InkIn(canvas.Finish()).Any());
}

TEST_F(WithDefaultFont, ListsAndFieldsDrawOneRowPerLine) {
  KV_HEADLESS_DEVICE(device, 160, 100);
  const int32_t h = Metrics().height;
  // The list's own colour, every line a row lower, the empty line a gap.
  CISTextLineList list;
  list.SetText(u"AA\r\n\r\nCC");
  list.GetLineAt(0)->SetColour(1, 0, 0, 1);  // ignored by the list
  list.SetColour(0, 0, 1, 1);
  {
    TextCanvas canvas(*device);
    EXPECT_TRUE(list.DrawLines(&canvas.sprites, 10, 5, 0xFFFFFFFF));
    const test::Frame f = canvas.Finish();
    const Ink row0 = InkIn(f, {0, 5, 160, 5 + h});
    const Ink row1 = InkIn(f, {0, 5 + h, 160, 5 + 2 * h});
    const Ink row2 = InkIn(f, {0, 5 + 2 * h, 160, 5 + 3 * h});
    EXPECT_TRUE(row0.Any());
    EXPECT_FALSE(row1.Any());
    EXPECT_TRUE(row2.Any());
    EXPECT_EQ(row0.maxR, 0);
    EXPECT_EQ(row2.maxB, 255);
  }
  // The field: three lines at rows 0, h and 2h below its corner.
  CISEditableTextField field;
  field.SetPlacement({8, 4, 20, 20});
  field.SetColour(0, 1, 0, 1);
  for (const char16_t* text : {u"one", u"two", u"six"})
    ASSERT_TRUE(field.AddLine(std::make_unique<std::u16string>(text)));
  {
    TextCanvas canvas(*device);
    EXPECT_TRUE(field.Render(&canvas.sprites, 2, 1, 0xFFFFFFFF));
    const test::Frame f = canvas.Finish();
    for (int32_t i = 0; i < 3; ++i) {
      const Ink row = InkIn(f, {0, 5 + i * h, 160, 5 + (i + 1) * h});
      ASSERT_TRUE(row.Any()) << i;
      EXPECT_GE(row.left, 10);
      EXPECT_EQ(row.maxG, 255);
      EXPECT_EQ(row.maxR, 0);
    }
    EXPECT_FALSE(InkIn(f, {0, 0, 160, 5}).Any());
    EXPECT_FALSE(InkIn(f, {0, 5 + 3 * h, 160, 100}).Any());
  }
  CISEditableTextField empty;
  EXPECT_FALSE(empty.Render(nullptr, 0, 0, 0));
}

TEST(TextField, RefusesInputAndOwnsItsLines) {
  CISComponent::ResetInputState();
  CISEditableTextField field;
  field.SetPlacement({0, 0, 100, 100});
  EXPECT_FALSE(field.OnMouseMove(5, 5, 0));
  EXPECT_FALSE(field.OnMouseDown(5, 5, 1));
  EXPECT_FALSE(field.OnMouseUp(5, 5, 0));
  EXPECT_FALSE(field.OnMouseWheel(120, 5, 5, 0));
  EXPECT_FALSE(field.OnKeyDown(65, 0));
  EXPECT_FALSE(field.OnKeyUp(65, 0));
  EXPECT_FALSE(field.OnKeyOther(1, 2));
  EXPECT_FALSE(CISComponent::IsMouseButtonDown());
  EXPECT_EQ(CISComponent::GetFocusedComponent(), nullptr);

  EXPECT_FALSE(field.AddLineWithCapacity(0));
  EXPECT_FALSE(field.AddLineWithCapacity(-4));
  ASSERT_TRUE(field.AddLineWithCapacity(64));
  EXPECT_EQ(*field.GetLineAt(0), u"0");
  EXPECT_GE(field.GetLineAt(0)->capacity(), 64u);
  auto* line = new std::u16string(u"held");
  EXPECT_TRUE(field.AddLine(line));
  EXPECT_FALSE(field.AddLine(line));  // the same string twice
  EXPECT_FALSE(field.AddLine(static_cast<std::u16string*>(nullptr)));
  EXPECT_EQ(field.GetLineCount(), 2);

  auto clone = field.CloneComponent();
  auto* copy = dynamic_cast<CISEditableTextField*>(clone.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetLineCount(), 2);
  EXPECT_NE(copy->GetLineAt(1), line);
  EXPECT_EQ(*copy->GetLineAt(1), u"held");

  EXPECT_TRUE(field.RemoveLineAt(1));
  EXPECT_FALSE(field.ContainsLine(copy->GetLineAt(1)));
  EXPECT_FALSE(field.RemoveLineAt(5));
  EXPECT_EQ(field.GetLineAt(-1), nullptr);
  EXPECT_FALSE(field.Load(test::View(Bytes(256, 0)), 0, nullptr));
}

}  // namespace
}  // namespace kv
