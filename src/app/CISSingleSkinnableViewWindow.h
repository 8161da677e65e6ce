// CISSingleSkinnableViewWindow: a skinnable window that owns the one view it
// shows, loaded from a memory buffer, a file, or a resource of the program
// (the built-in skin is resource type "SKIN", id 135).
//
//   CISSingleSkinnableViewWindow window;
//   window.Create(-1, -1, 800, 600, "Kestrava");
//   if (!window.LoadSkinFromResource(135, u"SKIN")) ...;  // current view kept
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/CISSkinnableWindow.h"

namespace kv {

class CISSingleSkinnableViewWindow : public CISSkinnableWindow {
 public:
  static constexpr int32_t kBuiltInSkinId = 135;
  static constexpr const char16_t* kSkinResourceType = u"SKIN";

  CISSingleSkinnableViewWindow();
  ~CISSingleSkinnableViewWindow() override;

  // The record's skin class name makes the view (CreateView), which loads
  // the record and must be valid; it then replaces the owned view and
  // becomes the skin. False (view and skin unchanged) otherwise. `size` is
  // the buffer's length in bytes.
  virtual bool LoadSkinFromMemory(const uint8_t* buffer, int32_t size, int32_t offset);
  // The resource stays the program's.
  virtual bool LoadSkinFromResource(int32_t id, const char16_t* type);
  virtual bool LoadSkinFromFile(const char16_t* path);
  CISSkinnableView* GetView() const { return View.get(); }
  virtual bool AcceptsAnything(const void*) const { return true; }

 protected:
  std::unique_ptr<CISSkinnableView> View;
};

}  // namespace kv
