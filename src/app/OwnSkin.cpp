#include "app/OwnSkin.h"

#include <memory>
#include <string>

#include "app/FrameDrawing.h"
#include "controls/CISTextLine.h"
#include "controls/DefaultFont.h"
#include "platform/gfx/Font.h"
#include "platform/sys/Utf.h"
#include "skin/CISSkin.h"

namespace kv {

namespace {

bool AddLine(CISSkin& skin, const char16_t* name, const char16_t* text, const int32_t (&at)[4]) {
  if (skin.FindChildByName(name, nullptr) != nullptr) return true;
  auto line = std::make_unique<CISTextLine>();
  line->SetName(name);
  line->SetText(text);
  const ComponentRect place{at[0], at[1], at[2], at[3]};
  line->SetDesignPlacement(place);
  line->SetPlacement(place);
  if (!skin.AddChild(line.get())) return false;
  line.release();  // the skin's now
  return true;
}

}  // namespace

bool AddOwnSkinLines(CISSkin& skin) {
  if (skin.GetBackground() == nullptr) return false;
  const bool added = AddLine(skin, kVideoNameTextLine, u"", kVideoNameRect) &&
                     AddLine(skin, kTimeTextLine, u"0:00", kVideoTimeRect);
  // Placed from the design frame to the size the skin has now.
  const SizePair size = skin.GetSize();
  skin.SetSize(size.Width, size.Height);
  return added;
}

void ShowVideoName(CISSkin* skin, std::string_view name) {
  if (skin == nullptr) return;
  auto* line = dynamic_cast<CISTextLine*>(skin->FindChildByName(kVideoNameTextLine, nullptr));
  if (line == nullptr) return;
  std::u16string text = Utf8ToUtf16(name);
  // A name too long for the line loses characters from its middle (the
  // start and the extension stay), so that it never runs under the buttons.
  Font* font = line->GetFont() != nullptr ? line->GetFont() : DefaultFont::Get();
  const int32_t room = line->Placement().Width;
  if (font != nullptr && room > 0 && font->MeasureText(text) > room) {
    const std::u16string whole = text;
    for (size_t keep = whole.size(); keep > 0; --keep) {
      const size_t head = (keep + 1) / 2, tail = keep / 2;
      text = whole.substr(0, head) + u"\u2026" + whole.substr(whole.size() - tail);
      if (font->MeasureText(text) <= room) break;
    }
  }
  line->SetText(text.c_str());
}

}  // namespace kv
