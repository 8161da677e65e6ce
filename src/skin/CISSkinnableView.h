// CISSkinnableView: a skin that knows the window hosting it. The
// notifications that bubble up from its controls (entered, left, pressed,
// moved inside, re-entered pressed, released; range and scroll changes;
// commands; repaints) take the skin's and the component's behaviour first
// and then go to the host (SkinnableViewHost), which acts on command words,
// resize grips and web addresses. Without a host the view still shows
// tooltips and fires its events.
//
//   auto view = std::make_unique<CISSkinnableView>();
//   view->Load(buffer, offset, device);
//   view->SetHost(&window);   // the window's SetSkin
//   view->OnAttach();
#pragma once

#include <cstdint>
#include <memory>

#include "skin/CISSkin.h"
#include "skin/SkinnableViewHost.h"

namespace kv {

class GraphicsDevice;

class CISSkinnableView : public CISSkin {
 public:
  CISSkinnableView();  // a skin with no parent, no background, no host
  ~CISSkinnableView() override;

  // --- CISComponent / CISSkin ---
  std::unique_ptr<CISComponent> CreateInstance() const override;
  void Invalidate(CISComponent* component, int32_t flag) override;
  void DrawViewAreaHook(SpriteBatch* sprite, CISPartition* viewArea, const Rect& rect) override;
  void OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnMovedInside(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnEnteredPressed(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnReleased(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  void OnRangeChanged(CISComponent* source, int32_t a, int32_t b, int32_t c, int32_t d) override;
  void OnScrollChanged(CISComponent* source, int32_t a, int32_t b, int32_t c, int32_t d) override;
  void OnCommand(CISComponent* source, const CISAction* action, int32_t x, int32_t y,
                 int32_t keys) override;

  // --- view ---
  virtual void SetHost(SkinnableViewHost* host) { Host = host; }  // borrowed; the window's SetSkin
  virtual SkinnableViewHost* GetHost() const { return Host; }
  virtual void OnAttach() {}  // the window took the view as its skin
  virtual void OnDetach() {}  // the window replaces the view or closes
  // Called by the window's frame after the skin's passes; nothing here.
  virtual void RenderViewAreaHook(GraphicsDevice* device, SpriteBatch* sprite,
                                  CISPartition* viewArea, const Rect& rect);
  virtual bool AnswerClose() { return true; }  // may the window close?

  // The host's answer to the last moved-inside / entered-pressed report
  // (false without a host).
  bool GetLastHostAnswer() const { return LastHostAnswer; }

 protected:
  SkinnableViewHost* Host = nullptr;
  bool LastHostAnswer = false;
};

}  // namespace kv
