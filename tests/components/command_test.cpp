#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/CISCommand.h"
#include "components/CISState.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "support/HeadlessDevice.h"
#include "support/LegacyComponentRecords.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes Saved(const T& object) {
  return test::SaveBytes([&](CISMemoryFile& f, int32_t at) {
    return object.Save(&f, at, CISImage::FormatContext(2), nullptr);
  });
}

// An icon list of icons without pictures (ids as given): enough for the
// state rules, which look icons up by id, without a device.
std::unique_ptr<CISIconList> BareIcons(std::vector<int32_t> ids) {
  auto list = std::make_unique<CISIconList>();
  for (int32_t id : ids) {
    auto icon = std::make_unique<CISIcon>();
    icon->SetIconId(id);
    list->AddIcon(std::move(icon));
  }
  return list;
}

TEST(States, IconRules) {
  auto icons = BareIcons({4, 7});
  CISIconList empty;
  CISState state(2);
  EXPECT_FALSE(state.SetIconList(&empty));
  EXPECT_FALSE(state.SetIconId(4));  // no list yet
  EXPECT_FALSE(state.HasIcon());
  EXPECT_EQ(Saved(state).size(), 0u);  // a state without an icon is not saved

  EXPECT_TRUE(state.Bind(icons.get(), 7, u"tip"));
  EXPECT_EQ(state.GetIconId(), 7);
  EXPECT_EQ(std::u16string(state.GetTooltipText()), u"tip");
  EXPECT_FALSE(state.SetIconId(5));  // the list lacks it: the old id stays
  EXPECT_EQ(state.GetIconId(), 7);
  EXPECT_FALSE(state.SetIcon(icons->GetAt(0)));  // no picture: not valid
  EXPECT_FALSE(state.Bind(icons.get(), 9, u"x"));
  EXPECT_EQ(state.GetIconById(-1), nullptr);

  auto clone = state.Clone();
  auto* c = static_cast<CISState*>(clone.get());
  EXPECT_EQ(c->GetStateKind(), 2);
  EXPECT_EQ(c->GetIconList(), icons.get());
  EXPECT_EQ(c->GetIcon(), icons->GetAt(1));
}

TEST(Commands, StatesFollowTheComponentState) {
  auto icons = BareIcons({0, 1, 2, 3});
  CISCommand command;
  CISIconList empty;
  EXPECT_FALSE(command.SetIconList(&empty));
  EXPECT_EQ(command.GetNormalState()->GetIconList(), nullptr);  // left unbound
  const int32_t ids[4] = {0, 1, 2, 3}, kinds[4] = {0, 1, 2, 3};
  ASSERT_TRUE(command.Setup(u"PLAY", 5, 1, 2, 30, 40, icons.get(), 4, ids, kinds));
  EXPECT_EQ(command.GetDesignRect().right, 31);
  command.GetPressedState()->SetTooltipText(u"pressed tip");
  command.SetState(kStatePressed);
  EXPECT_EQ(command.GetCurrentState(), command.GetPressedState());
  EXPECT_EQ(std::u16string(command.GetTooltipText()), u"pressed tip");
  EXPECT_EQ(std::u16string(command.GetTooltipStyle()->TooltipText), u"pressed tip");
  command.SetState(9);
  EXPECT_EQ(command.GetTooltipText(), nullptr);
  EXPECT_EQ(command.CountStatesUsingIconId(2), 1);
  EXPECT_TRUE(command.SetStateIcon(kStateDisabled, 2));
  EXPECT_EQ(command.CountStatesUsingIcon(icons->GetAt(2)), 2);
  EXPECT_FALSE(command.SetStateIcon(8, 0));

  auto clone = command.CloneComponent();
  auto* c = static_cast<CISCommand*>(clone.get());
  EXPECT_EQ(c->GetStateCount(), 4);
  EXPECT_NE(c->GetStateAt(0), command.GetStateAt(0));
  EXPECT_EQ(c->GetIconList(), icons.get());
  EXPECT_EQ(std::u16string(c->GetName()), u"PLAY");
}

TEST(Commands, CurrentRecordsRoundTripToIdenticalBytes) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto icons = test::SolidIcons(device.get(), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  CISCommand command;
  const int32_t ids[4] = {0, 1, 2, 2}, kinds[4] = {0, 1, 2, 3};
  ASSERT_TRUE(command.Setup(u"ZOOM_IN", 3, 4, 5, 60, 70, icons.get(), 4, ids, kinds));
  command.GetRolloverState()->SetTooltipText(u"Zoom in");
  command.AddParameter(CISParameter::kKindInteger, &ids[1], 4, u"P", 1);
  command.Margins = {1, 2, 3, 4};
  command.Anchors = {1, 0, 1, 0};
  command.SetFlag(9);
  const Bytes first = Saved(command);
  ASSERT_GE(first.size(), 120u);
  // Every field where the stored layout puts it, the offsets written out as
  // numbers; after the header: the name, the parameter list, the directory
  // and the state records.
  const auto at = [&](int32_t offset) { return test::GetI32(first, offset); };
  const int32_t size = static_cast<int32_t>(first.size());
  const test::I32At fields[] = {
      {8, 120},               // header size
      {12, 1},                // record type: component
      {16, 7},                // kind: command
      {20, 3},                // id
      {24, 16},               // name size: "ZOOM_IN" and its terminator
      {28, 120},              // the name right after the header
      {32, 120 + 16},         // the parameter list right after the name
      {40, size},             // total size
      {44, 4},                // state count
      {48, at(32) + at(36)},  // the directory right after the parameter list
      {52, size - at(48)},    // the directory and the state records
      {56, 7},                // component type again
      {64, 4},                // design rectangle: x
      {68, 5},                // y
      {72, 60},               // width
      {76, 70},               // height
      {80, 4},                // rectangle: x
      {84, 5},                // y
      {88, 60},               // width
      {92, 70},               // height
      {96, 1},                // margins: left
      {100, 2},               // top
      {104, 3},               // right
      {108, 4},               // bottom
  };
  EXPECT_EQ(test::MisplacedI32s(first, fields), "");
  EXPECT_EQ((Bytes{first[112], first[113], first[114], first[115]}), (Bytes{1, 0, 1, 0}));
  EXPECT_EQ(first[116], 9) << "the flag byte";
  // The state records the directory names: record type and kind 9, header
  // 72; after it the name, the tooltip text (+56 size, +60 offset), the
  // parameter list; +64 the state's kind, +68 its icon id.
  const int32_t dir = at(48);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(dir + 4 * i), 9);
    EXPECT_EQ(at(dir + 16 + 4 * i), 9);
    const int32_t state = at(dir + 32 + 4 * i);
    EXPECT_EQ(at(dir + 48 + 4 * i), at(state + 40)) << "its size, as the record says";
    EXPECT_EQ(at(state + 8), 72);
    EXPECT_EQ(at(state + 12), 9);
    EXPECT_EQ(at(state + 28), state + 72) << "the name right after the header";
    EXPECT_EQ(at(state + 60), at(state + 28) + at(state + 24)) << "the tooltip after the name";
    EXPECT_EQ(at(state + 56), kinds[i] == 1 ? 16 : 0) << "\"Zoom in\" on the rollover state";
    EXPECT_EQ(at(state + 48), at(state + 32) + at(state + 36)) << "past the parameter list";
    EXPECT_EQ(at(state + 64), kinds[i]);
    EXPECT_EQ(at(state + 68), ids[i]);
  }
  EXPECT_LE(static_cast<int32_t>(first.size()), command.GetSavedSize());

  CISCommand loaded;
  ASSERT_TRUE(loaded.Load(test::View(first), 0, device.get()));
  EXPECT_EQ(loaded.GetStateCount(), 4);
  ASSERT_TRUE(loaded.SetIconList(icons.get()));  // the owner binds the list
  EXPECT_EQ(Saved(loaded), first);
  EXPECT_EQ(loaded.Margins, command.Margins);
  EXPECT_EQ(loaded.GetFlag(), 9);
  EXPECT_EQ(std::u16string(loaded.GetRolloverState()->GetTooltipText()), u"Zoom in");

  // Kind 7 with another component type in the block is refused.
  Bytes wrong = first;
  test::PutI32(wrong, CISComponent::kComponentTypeAt, kComponentButton);
  CISCommand refused;
  EXPECT_FALSE(refused.Load(test::View(wrong), 0, device.get()));
  EXPECT_EQ(refused.GetName(), nullptr);
  Bytes otherKind = first;
  test::PutI32(otherKind, rec::kKindAt, kComponentButton);
  EXPECT_FALSE(refused.Load(test::View(otherKind), 0, device.get()));
}

// A state without a picture writes no record, only an empty entry at the
// end of the command's directory; read again, the command has its states of
// the standard kinds back and saves to the same bytes.
TEST(Commands, StatesWithoutPicturesComeBackWhenTheCommandIsReadAgain) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto icons = test::SolidIcons(device.get(), {0xFFFF0000});
  CISCommand plain;  // four states, none with a picture
  plain.SetName(u"CLOSE");
  CISCommand half;  // the pressed state with a picture, the others without
  const int32_t ids[1] = {0}, kinds[1] = {2};
  ASSERT_TRUE(half.Setup(u"PLAY", 1, 0, 0, 8, 8, icons.get(), 1, ids, kinds));
  for (CISCommand* command : {&plain, &half}) {
    const Bytes first = Saved(*command);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(test::GetI32(first, rec::kChildCountAt), 4);
    CISCommand loaded;
    ASSERT_TRUE(loaded.Load(test::View(first), 0, device.get()));
    ASSERT_EQ(loaded.GetStateCount(), 4);
    for (int32_t kind = 0; kind < 4; ++kind)
      EXPECT_NE(loaded.GetStateByKind(kind), nullptr) << kind;
    if (command == &half) loaded.SetIconList(icons.get());
    EXPECT_EQ(Saved(loaded), first);
  }
  // A record whose directory names no states keeps none.
  Bytes none = Saved(plain);
  test::PutI32(none, rec::kChildCountAt, 0);
  CISCommand empty;
  ASSERT_TRUE(empty.Load(test::View(none), 0, device.get()));
  EXPECT_EQ(empty.GetStateCount(), 0);
}

// A web address in a current record travels in the command's parameters
// and comes back as its web-address action; both parameters with their kinds
// are needed.
TEST(Commands, AWebAddressInTheParametersBecomesTheAction) {
  KV_HEADLESS_DEVICE(device, 8, 8);
  auto icons = test::SolidIcons(device.get(), {0xFFFF0000});
  const int32_t ids[1] = {0}, kinds[1] = {0};
  struct Case {
    bool url, target, targetAsText;
    bool wantAction;
  };
  for (const Case& c : {Case{true, true, false, true}, Case{true, false, false, false},
                        Case{false, true, false, false}, Case{true, true, true, false}}) {
    CISCommand command;
    ASSERT_TRUE(command.Setup(u"Website", 1, 0, 0, 10, 10, icons.get(), 1, ids, kinds));
    CISAction action(CISAction::kWebAddress);
    if (c.url) action.AddStringParameter(CISAction::kUrl, u"https://example.org/");
    if (c.target && c.targetAsText) action.AddStringParameter(CISAction::kUrlTarget, u"1");
    if (c.target && !c.targetAsText) action.AddIntegerParameter(CISAction::kUrlTarget, 1);
    ASSERT_TRUE(command.SetParameters(action.GetParameters()));
    const Bytes saved = Saved(command);
    CISCommand loaded;
    ASSERT_TRUE(loaded.Load(test::View(saved), 0, device.get()));
    const CISAction* got = loaded.GetAction();
    ASSERT_EQ(got != nullptr, c.wantAction) << c.url << c.target << c.targetAsText;
    if (!got) continue;
    EXPECT_EQ(got->GetActionKind(), CISAction::kWebAddress);
    const CISParameter* url = got->FindParameterByName(CISAction::kUrl);
    ASSERT_NE(url, nullptr);
    std::u16string text(static_cast<size_t>(url->GetDataSize()) / 2, u'\0');
    std::memcpy(text.data(), url->GetData(), text.size() * 2);
    EXPECT_EQ(text, std::u16string(u"https://example.org/", 21));  // with its terminator
    const CISParameter* target = got->FindParameterByName(CISAction::kUrlTarget);
    ASSERT_NE(target, nullptr);
    int32_t value = 0;
    ASSERT_EQ(target->GetDataSize(), 4);
    std::memcpy(&value, target->GetData(), 4);
    EXPECT_EQ(value, 1);
  }
}

TEST(Commands, LegacyRectangleIsAPercentageOfTheParent) {
  struct Case {
    int32_t refW, refH;
    float x, y, w, h;
    ComponentRect want;
  } cases[] = {
      {200, 50, 10.0f, 20.0f, 50.0f, 100.0f, {20, 10, 100, 50}},
      {680, 100, 95.7442f, 29.0f, 1.0f, 0.5f, {651, 29, 6, 0}},  // truncated
      {100, 100, -10.5f, 0.0f, 0.0f, 0.0f, {-10, 0, 0, 0}},      // towards zero
  };
  for (const Case& k : cases) {
    test::LegacyBuffer b;
    test::LegacyCommandDesc desc;
    desc.word = u"STOP";
    desc.x = k.x;
    desc.y = k.y;
    desc.width = k.w;
    desc.height = k.h;
    const int32_t at = test::LegacyCommand(b, desc);
    CISCommand command;
    ASSERT_TRUE(command.LoadLegacy(test::View(b.bytes), at, k.refW, k.refH, nullptr));
    EXPECT_EQ(command.Placement(), k.want) << k.x;
    EXPECT_EQ(command.DesignPlacement(), k.want);
    EXPECT_EQ(std::u16string(command.GetName()), u"STOP");
  }
}

struct Param {
  std::u16string name;
  int32_t kind;
  std::u16string text;  // string parameters
  int32_t value;        // integer parameters
};

TEST(Commands, LegacyActions) {
  struct Case {
    const char* name;
    int32_t hasAction, legacyType;
    int32_t wantKind;  // 0: no action
    std::vector<Param> params;
  };
  const std::vector<Case> cases = {
      {"web address", 1, 0, 3, {{u"URL", 4, u"http://a.b/", 0}, {u"URL_TARGET", 3, u"", 2}}},
      {"named command", 1, 1, 2, {{u"COMMAND_NAME", 4, u"GO", 0}}},
      {"application",
       1,
       3,
       5,
       {{u"APPLICATION_PATHNAME", 4, u"app.exe", 0}, {u"APPLICATION_PARAMETERS", 4, u"-x", 0}}},
      {"document", 1, 4, 6, {{u"DOCUMENT_PATHNAME", 4, u"doc.pdf", 0}}},
      {"e-mail",
       1,
       5,
       4,
       {{u"EMAIL_ADDRESS", 4, u"a@b", 0},
        {u"EMAIL_RECIPIENT_NAME", 4, u"Ann", 0},
        {u"EMAIL_ATTACHMENT", 4, u"f.txt", 0}}},
      {"unknown action type", 1, 2, 0, {}},
      {"no action flag", 0, 0, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::LegacyBuffer b;
    test::LegacyCommandDesc desc;
    desc.word = u"GO";
    desc.hasAction = k.hasAction;
    desc.actionType = k.legacyType;
    desc.urlTarget = 2;
    desc.url = u"http://a.b/";
    desc.emailAddress = u"a@b";
    desc.emailRecipient = u"Ann";
    desc.emailAttachment = u"f.txt";
    desc.appPath = u"app.exe";
    desc.appParameters = u"-x";
    desc.documentPath = u"doc.pdf";
    desc.states = {{0, 1}, {1, 2}, {2, 3}};
    const int32_t at = test::LegacyCommand(b, desc);
    CISCommand command;
    ASSERT_TRUE(command.LoadLegacy(test::View(b.bytes), at, 100, 100, nullptr));
    EXPECT_EQ(command.GetStateCount(), 3);
    EXPECT_EQ(command.GetRolloverState()->GetIconId(), 2);
    const CISAction* action = command.GetAction();
    if (k.wantKind == 0) {
      EXPECT_EQ(action, nullptr);
      continue;
    }
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetActionKind(), k.wantKind);
    ASSERT_EQ(action->GetParameterCount(), static_cast<int32_t>(k.params.size()));
    for (size_t i = 0; i < k.params.size(); ++i) {
      const CISParameter* p = action->GetParameterAt(static_cast<int32_t>(i));
      EXPECT_EQ(std::u16string(p->GetName()), k.params[i].name);
      EXPECT_EQ(p->GetKind(), k.params[i].kind);
      EXPECT_EQ(p->GetId(), 0);
      if (p->GetKind() == CISParameter::kKindString) {
        EXPECT_EQ(std::u16string(p->AsString()), k.params[i].text);
        EXPECT_EQ(p->GetDataSize(), static_cast<int32_t>(k.params[i].text.size() * 2 + 2));
      } else {
        EXPECT_EQ(p->AsInteger(), k.params[i].value);
      }
    }
  }
}

TEST(Commands, BrokenLegacyRecordsAreRefusedWhole) {
  test::LegacyBuffer b;
  test::LegacyCommandDesc desc;
  desc.word = u"PAN_LEFT";
  desc.hasAction = 1;
  desc.actionType = 5;
  desc.emailAddress = u"x@y";
  desc.states = {{0, 0}, {1, 1}};
  const int32_t at = test::LegacyCommand(b, desc);
  const Bytes good = b.bytes;
  struct Case {
    const char* name;
    int32_t field;
    int32_t value;
  } cases[] = {
      {"wrong legacy type", 4, 3},
      {"name past the end", 52, 1 << 30},
      {"e-mail string past the end", 96, 1 << 30},
      {"directory past the end", 12, 1 << 30},
      {"count beyond the bytes", 8, 1 << 28},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes bad = good;
    test::PutI32(bad, static_cast<size_t>(at + k.field), k.value);
    CISCommand command;
    command.SetName(u"kept");
    EXPECT_FALSE(command.LoadLegacy(test::View(bad), at, 100, 100, nullptr));
    EXPECT_EQ(std::u16string(command.GetName()), u"kept");
    EXPECT_EQ(command.GetStateCount(), 4);
  }
  // A state that does not load is dropped alone.
  Bytes oneBad = good;
  const int32_t dir = test::GetI32(good, static_cast<size_t>(at + 12));
  test::PutI32(oneBad, static_cast<size_t>(dir + 8), 1 << 30);  // second state's offset
  CISCommand command;
  ASSERT_TRUE(command.LoadLegacy(test::View(oneBad), at, 100, 100, nullptr));
  EXPECT_EQ(command.GetStateCount(), 1);
  // Every truncation fails cleanly or loads.
  for (size_t n = 0; n < good.size(); ++n) {
    CISCommand c;
    c.LoadLegacy(RecordBuffer(good.data(), n), at, 100, 100, nullptr);
  }
}

}  // namespace
}  // namespace kv
