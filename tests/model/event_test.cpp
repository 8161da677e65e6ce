#include <gtest/gtest.h>

#include "model/CISAction.h"
#include "model/CISEvent.h"

namespace kv {
namespace {

TEST(Events, ClonesKeepTheirClassAndEveryField) {
  auto* source = reinterpret_cast<CISComponent*>(uintptr_t{0x1000});
  auto* sprite = reinterpret_cast<SpriteBatch*>(uintptr_t{0x2000});
  CISRenderEvent render;
  render.UserData = 7;
  render.EventKind = kEventRender;
  render.Source = source;
  render.X = 1;
  render.Y = 2;
  render.Width = 3;
  render.Height = 4;
  render.Phase = 5;
  render.Context = sprite;
  auto copy = render.Clone();
  auto* r = dynamic_cast<CISRenderEvent*>(copy.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->UserData, 7u);
  EXPECT_EQ(r->EventKind, kEventRender);
  EXPECT_EQ(r->Source, source);
  EXPECT_EQ((std::vector<int32_t>{r->X, r->Y, r->Width, r->Height, r->Phase}),
            (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r->Context, sprite);

  CISRangeControlEvent range;
  range.Values[0] = 9;
  range.Values[3] = -9;
  auto rc = range.Clone();
  EXPECT_EQ(static_cast<CISRangeControlEvent*>(rc.get())->Values[3], -9);

  // Reset restores each class's own defaults.
  r->Reset();
  EXPECT_EQ((std::vector<int32_t>{r->X, r->Y, r->Width, r->Height, r->Phase}),
            (std::vector<int32_t>{-1, -1, 0, 0, -1}));
  EXPECT_EQ(r->Source, nullptr);
  CISMouseEvent mouse;
  EXPECT_EQ(mouse.X, -1);
  EXPECT_EQ(mouse.Keys, -1);
  EXPECT_FALSE(mouse.CopyEventFrom(&mouse));
  EXPECT_FALSE(mouse.CopyEventFrom(nullptr));
}

void Noop(CISEvent*) {}

TEST(Events, ListenerCopiesAndResets) {
  CISEventListener a(&Noop, 12, 99);
  auto b = a.Clone();
  EXPECT_TRUE(b->Matches(&Noop, 12, 99));
  EXPECT_FALSE(a.CopyFrom(&a));
  b->Reset();
  EXPECT_TRUE(b->Matches(nullptr, 0, 0));
}

TEST(Actions, CopiesOnlyBetweenActionsOfOneKind) {
  CISAction web(CISAction::kWebAddress);
  ASSERT_TRUE(web.AddStringParameter(CISAction::kUrl, u"http://x"));
  ASSERT_TRUE(web.AddIntegerParameter(CISAction::kUrlTarget, 2));
  CISAction mail(CISAction::kEmail);
  EXPECT_FALSE(mail.CopyActionFrom(&web));
  EXPECT_EQ(mail.GetParameterCount(), 0);

  auto clone = web.Clone();
  auto* c = static_cast<CISAction*>(clone.get());
  EXPECT_EQ(c->GetActionKind(), CISAction::kWebAddress);
  const CISParameter* url = c->FindParameterByName(CISAction::kUrl);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(std::u16string(url->AsString()), u"http://x");
  EXPECT_EQ(url->GetDataSize(), 18);  // 8 units and the terminator, in bytes
  EXPECT_EQ(c->FindParameterByName(CISAction::kUrlTarget)->AsInteger(), 2);
  EXPECT_EQ(c->FindParameterByName(u"url"), nullptr);  // names are exact

  c->ResetAction(CISAction::kDocument);
  EXPECT_EQ(c->GetActionKind(), CISAction::kDocument);
  EXPECT_EQ(c->GetParameterCount(), 0);
}

}  // namespace
}  // namespace kv
