// SkinnableViewHost: what a skinnable view tells the window that hosts it.
// The window implements it and hands itself to the view (SetHost) when it
// takes the view as its skin; every handler gets the view first. The
// defaults do nothing, so a host overrides only what it acts on.
//
// Order: each control notification reaches the host after the view's own
// component behaviour (tooltip, events, repaint), so the host sees the
// control already in its new state.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gfx/GfxTypes.h"

namespace kv {

class CISAction;
class CISComponent;
class CISPartition;
class CISSkinnableView;
class SpriteBatch;

class SkinnableViewHost {
 public:
  virtual ~SkinnableViewHost() = default;

  // A component of the view asks for a repaint (erase: 1).
  virtual void Invalidate(CISSkinnableView* view, CISComponent* component, int32_t flag,
                          int32_t erase) {
    (void)view;
    (void)component;
    (void)flag;
    (void)erase;
  }
  // The view area is being drawn (between the skin's passes); the window may
  // draw a placeholder there.
  virtual void OnViewAreaDraw(CISSkinnableView* view, SpriteBatch* sprite, CISPartition* viewArea,
                              const Rect& rect) {
    (void)view;
    (void)sprite;
    (void)viewArea;
    (void)rect;
  }
  virtual void OnControlEntered(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                                int32_t keys) {
    (void)view;
    (void)control;
    (void)x;
    (void)y;
    (void)keys;
  }
  virtual void OnControlLeft(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                             int32_t keys) {
    (void)view;
    (void)control;
    (void)x;
    (void)y;
    (void)keys;
  }
  virtual void OnControlPressed(CISSkinnableView* view, CISComponent* control, int32_t x, int32_t y,
                                int32_t keys) {
    (void)view;
    (void)control;
    (void)x;
    (void)y;
    (void)keys;
  }
  // The pointer moved inside a pressed control (a resize grip drags here).
  virtual bool OnControlMovedInside(CISSkinnableView* view, CISComponent* control, int32_t x,
                                    int32_t y, int32_t keys) {
    (void)view;
    (void)control;
    (void)x;
    (void)y;
    (void)keys;
    return false;
  }
  virtual bool OnControlEnteredPressed(CISSkinnableView* view, CISComponent* control, int32_t x,
                                       int32_t y, int32_t keys) {
    (void)view;
    (void)control;
    (void)x;
    (void)y;
    (void)keys;
    return false;
  }
  // A click ended over the control (the source is the command released).
  virtual void OnControlReleased(CISSkinnableView* view, CISComponent* control, int32_t x,
                                 int32_t y, int32_t keys) {
    (void)view;
    (void)control;
    (void)x;
    (void)y;
    (void)keys;
  }
  virtual void OnRangeChanged(CISSkinnableView* view, CISComponent* source, int32_t a, int32_t b,
                              int32_t c, int32_t d) {
    (void)view;
    (void)source;
    (void)a;
    (void)b;
    (void)c;
    (void)d;
  }
  virtual void OnScrollChanged(CISSkinnableView* view, CISComponent* source, int32_t a, int32_t b,
                               int32_t c, int32_t d) {
    (void)view;
    (void)source;
    (void)a;
    (void)b;
    (void)c;
    (void)d;
  }
  // A control's action (a web address, ...) was triggered.
  virtual void OnControlAction(CISSkinnableView* view, CISComponent* source,
                               const CISAction* action, int32_t x, int32_t y, int32_t keys) {
    (void)view;
    (void)source;
    (void)action;
    (void)x;
    (void)y;
    (void)keys;
  }
  // A command word the view gives on its own behalf (not a control's
  // release), acted on as a released control's word would be. False when
  // the host does not take words.
  virtual bool OnViewCommand(CISSkinnableView* view, std::u16string_view word) {
    (void)view;
    (void)word;
    return false;
  }
};

}  // namespace kv
