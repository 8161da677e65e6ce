#include "controls/DefaultFont.h"

namespace kv {

namespace {

std::unique_ptr<Font>& Held() {
  static std::unique_ptr<Font> font;
  return font;
}

}  // namespace

std::unique_ptr<Font> DefaultFont::Create() {
  FontDesc desc;
  desc.height = 20;
  desc.width = 0;
  desc.weight = 700;
  desc.italic = false;
  desc.charset = 1;
  desc.faceName = u"Verdana";
  return Font::Create(desc);
}

Font* DefaultFont::Get() { return Held().get(); }

void DefaultFont::Set(std::unique_ptr<Font> font) { Held() = std::move(font); }

}  // namespace kv
