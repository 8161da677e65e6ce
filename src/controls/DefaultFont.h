// DefaultFont: the process-wide font of every text line, text-line list and
// text field that has no font of its own. Start-up makes it once the window's
// device exists (Create, then Set); until then, or when making it failed,
// Get() is null and such text draws nothing.
//
//   DefaultFont::Set(DefaultFont::Create());   // 20 px cell, bold, "Verdana"
//   Font* font = DefaultFont::Get();           // may be null
//
// Main thread only. The font is drawn through sprite batches; making it needs
// no graphics context.
#pragma once

#include <memory>

#include "platform/gfx/Font.h"

namespace kv {

class DefaultFont {
 public:
  // Height 20 (the cell: ascent + descent), natural width, weight 700, not
  // italic, face "Verdana" (fontconfig answers with the closest installed
  // face when it is absent). Null when no face can be opened.
  static std::unique_ptr<Font> Create();
  static Font* Get();                           // null until Set
  static void Set(std::unique_ptr<Font> font);  // replaces (and frees) the one held
  static void Reset() { Set(nullptr); }
};

}  // namespace kv
