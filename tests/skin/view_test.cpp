// The skinnable view against a recording host: every notification reaches
// the host after the view's own behaviour, and a view without host still
// works as a skin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CISAction.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/sys/Utf.h"
#include "skin/CISSkinnableView.h"
#include "support/ComponentTestKit.h"
#include "support/HeadlessDevice.h"
#include "support/SkinTestKit.h"

namespace kv {
namespace {

// Drives a CISSkinnableView with pointer input and direct notification calls, and compares two
// logs: the events a Trace hears and the calls a recording host receives. Each host call stores
// how many events the trace held at that moment, which is how the order "event first, host second"
// is proved. The trace must therefore listen before input is sent, and it must outlive the host,
// which keeps a reference to it. The static input state is reset before the tests that send
// clicks, so that nothing left by an earlier test decides what is entered or pressed.
constexpr uint32_t kPlayColours[4] = {0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFF808080};

// Writes one line per call, with the number of view events fired before it.
class RecordingHost : public SkinnableViewHost {
 public:
  explicit RecordingHost(const test::Trace& trace) : trace_(trace) {}

  void Invalidate(CISSkinnableView*, CISComponent*, int32_t flag, int32_t erase) override {
    // Counted apart from the recorded calls, so the exact lists the tests compare do not depend on
    // how often the view asks to be redrawn.
    ++invalidations;
    lastErase = erase;
    (void)flag;
  }
  void OnViewAreaDraw(CISSkinnableView*, SpriteBatch*, CISPartition* viewArea,
                      const Rect& rect) override {
    // Writes the rectangle as left, top, right and bottom edges, not as a position and size.
    Add("view-area " + test::ComponentLabel(viewArea) + " " + std::to_string(rect.left) + "," +
        std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
        std::to_string(rect.bottom));
  }
  void OnControlEntered(CISSkinnableView*, CISComponent* c, int32_t, int32_t, int32_t) override {
    Add("entered " + test::ComponentLabel(c));
  }
  void OnControlLeft(CISSkinnableView*, CISComponent* c, int32_t, int32_t, int32_t) override {
    Add("left " + test::ComponentLabel(c));
  }
  void OnControlPressed(CISSkinnableView*, CISComponent* c, int32_t, int32_t, int32_t) override {
    Add("pressed " + test::ComponentLabel(c));
  }
  bool OnControlMovedInside(CISSkinnableView*, CISComponent* c, int32_t, int32_t,
                            int32_t) override {
    Add("moved " + test::ComponentLabel(c));
    // The view keeps this answer, and GetLastHostAnswer returns it.
    return true;
  }
  bool OnControlEnteredPressed(CISSkinnableView*, CISComponent* c, int32_t, int32_t,
                               int32_t) override {
    Add("entered-pressed " + test::ComponentLabel(c));
    return true;
  }
  void OnControlReleased(CISSkinnableView*, CISComponent* c, int32_t x, int32_t y,
                         int32_t) override {
    Add("released " + test::ComponentLabel(c) + "@" + std::to_string(x) + "," + std::to_string(y));
  }
  void OnRangeChanged(CISSkinnableView*, CISComponent* s, int32_t a, int32_t, int32_t,
                      int32_t) override {
    Add("range " + test::ComponentLabel(s) + " " + std::to_string(a));
  }
  void OnScrollChanged(CISSkinnableView*, CISComponent* s, int32_t a, int32_t, int32_t,
                       int32_t) override {
    Add("scroll " + test::ComponentLabel(s) + " " + std::to_string(a));
  }
  void OnControlAction(CISSkinnableView*, CISComponent* s, const CISAction* action, int32_t,
                       int32_t, int32_t) override {
    Add("action " + test::ComponentLabel(s) + (action ? " with action" : " none"));
  }

  struct Call {
    std::string what;
    size_t eventsBefore;
  };
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.what);
    return out;
  }

  std::vector<Call> calls;
  int invalidations = 0;
  int32_t lastErase = 0;

 private:
  // The count is taken while the call is running: 0 would mean that the host was told before the
  // view had fired any event.
  void Add(std::string what) { calls.push_back({std::move(what), trace_.lines().size()}); }
  const test::Trace& trace_;
};

std::unique_ptr<CISSkinnableView> MakeView(GraphicsDevice* device) {
  auto view = std::make_unique<CISSkinnableView>();
  // The name begins every line the trace writes for this view, as in "view pressed PLAY@610,470".
  view->SetName(u"view");
  auto frame = test::SolidFrame(device, 0xFF336699);
  frame->AddChild(test::SolidButton(device, u"Play", u"PLAY", {600, 460, 30, 30}, kPlayColours,
                                    u"Play the video"));
  EXPECT_TRUE(view->SetBackground(std::move(frame)));
  return view;
}

TEST(SkinnableView, AClickReachesTheHostAfterTheViewsOwnBehaviour) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  CISComponent::ResetInputState();
  test::Trace trace;
  auto view = MakeView(device.get());
  trace.Listen(*view, {kEventEntered, kEventPressed, kEventReleased, kEventLeft});
  RecordingHost host(trace);
  view->SetHost(&host);
  view->OnAttach();
  EXPECT_EQ(view->GetHost(), &host);
  EXPECT_EQ(view->GetBackgroundKind(), 1);

  view->OnMouseMove(610, 470, 0);
  EXPECT_TRUE(view->IsTooltipPending()) << "the skin's tooltip behaviour comes first";
  view->OnMouseDown(610, 470, 1);
  view->OnMouseUp(610, 470, 0);
  view->OnMouseMove(100, 100, 0);

  // The label is the command word PLAY, because the button reports its command as the control. The
  // next test passes the button itself and so reads "Play".
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"entered PLAY", "pressed PLAY",
                                                    "released PLAY@610,470", "left PLAY"}));
  // Leaving is reported with the pointer's new position outside the button, (100, 100), not with
  // the last point inside it.
  EXPECT_EQ(trace.lines(), (test::Lines{"view entered PLAY@610,470", "view pressed PLAY@610,470",
                                        "view released PLAY@610,470", "view left PLAY@100,100"}));
  // Each host call came after the view's event of the same kind.
  for (size_t i = 0; i < host.calls.size(); ++i)
    EXPECT_EQ(host.calls[i].eventsBefore, i + 1) << host.calls[i].what;
  EXPECT_GT(host.invalidations, 0);
  EXPECT_EQ(host.lastErase, 1);
  EXPECT_TRUE(view->AnswerClose());
  view->OnDetach();
}

TEST(SkinnableView, RangeScrollAndCommandsFireThenReachTheHost) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  test::Trace trace;
  auto view = MakeView(device.get());
  trace.Listen(*view, {kEventRangeChanged, kEventScrollChanged, kEventCommand});
  RecordingHost host(trace);
  view->SetHost(&host);
  CISComponent* play = view->FindChildByName(u"Play", nullptr);
  // The handlers are called directly, without pointer input. The host records only the first
  // number, the value 40 here and 7 for the scroll below.
  view->OnRangeChanged(play, 40, 0, 100, 1);
  view->OnScrollChanged(play, 7, 0, 10, 0);
  CISAction action;
  view->OnCommand(play, &action, 1, 2, 0);
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"range Play 40", "scroll Play 7",
                                                    "action Play with action"}));
  // Fatal, because the next lines index the calls directly.
  ASSERT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[0].eventsBefore, 1u);
  EXPECT_EQ(host.calls[1].eventsBefore, 2u);
  EXPECT_EQ(host.calls[2].eventsBefore, 3u);

  // Moved inside and entered pressed return the host's answer.
  view->OnMovedInside(play, 1, 1, 0);
  EXPECT_TRUE(view->GetLastHostAnswer());
  // The answer stored just before was true, so the false below shows that a call without a host
  // resets it and does not leave the old one standing.
  view->SetHost(nullptr);
  view->OnEnteredPressed(play, 1, 1, 0);
  EXPECT_FALSE(view->GetLastHostAnswer());
}

TEST(SkinnableView, TheViewAreaHookGoesToTheHost) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  test::Trace trace;
  auto view = MakeView(device.get());
  RecordingHost host(trace);
  view->SetHost(&host);
  view->SetSize(800, 600);
  SpriteBatch sprites(*device);
  device->BeginScene();
  sprites.Begin();
  // The overlay pass is what calls the host's view area hook. At 800 x 600 the area starts at (10,
  // 56) and measures 780 x 424, so the edges the host receives are 10 + 780 = 790 and 56 + 424 =
  // 480.
  EXPECT_TRUE(view->RenderOverlayPass(&sprites, 0, 0, 0xFFFFFFFF));
  sprites.End();
  device->EndScene();
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"view-area VIEW_AREA 10,56,790,480"}));
}

TEST(SkinnableView, WithoutAHostTooltipsAndEventsStillWork) {
  KV_HEADLESS_DEVICE(device, 680, 520);
  CISComponent::ResetInputState();
  test::Trace trace;
  auto view = MakeView(device.get());
  trace.Listen(*view, {kEventReleased});
  view->OnMouseMove(610, 470, 0);
  EXPECT_TRUE(view->IsTooltipPending());
  view->OnMouseDown(610, 470, 1);
  view->OnMouseUp(610, 470, 0);
  EXPECT_EQ(trace.lines(), (test::Lines{"view released PLAY@610,470"}));
  auto clone = view->CloneComponent();
  // The clone must again be a view. If only the base class did the cloning, the result would be a
  // plain skin and the cast would give null.
  EXPECT_NE(dynamic_cast<CISSkinnableView*>(clone.get()), nullptr);
}

}  // namespace
}  // namespace kv
