#include "controls/CISEditableTextField.h"

#include <algorithm>
#include <limits>
#include <new>

#include "controls/DefaultFont.h"
#include "platform/gfx/Font.h"

namespace kv {

CISEditableTextField::CISEditableTextField(CISComponent* parent) : CISComponent(parent) {
  Type = kComponentEditableTextField;
}

CISEditableTextField::~CISEditableTextField() = default;

void CISEditableTextField::ResetToDefaults() {
  CISComponent::ResetToDefaults();
  Type = kComponentEditableTextField;
  RemoveAllLines();
  FieldFont = nullptr;
  Colour = {};
}

void CISEditableTextField::ReleaseAll() {
  CISComponent::ReleaseAll();
  RemoveAllLines();
}

std::unique_ptr<CISComponent> CISEditableTextField::CreateInstance() const {
  return std::make_unique<CISEditableTextField>();
}

bool CISEditableTextField::CopyFrom(const CISComponent* other) {
  return CopyEditField(dynamic_cast<const CISEditableTextField*>(other));
}

bool CISEditableTextField::CopyEditField(const CISEditableTextField* other) {
  if (!other || other == this || other->GetComponentType() != GetComponentType()) return false;
  CISComponent::CopyFrom(other);
  RemoveAllLines();
  for (const auto& line : other->Lines) AddLine(std::make_unique<std::u16string>(*line));
  FieldFont = other->FieldFont;
  Colour = other->Colour;
  return true;
}

std::u16string* CISEditableTextField::GetLineAt(int32_t index) const {
  if (index < 0 || index >= GetLineCount()) return nullptr;
  return Lines[static_cast<size_t>(index)].get();
}

bool CISEditableTextField::AddLineWithCapacity(int32_t n) {
  if (n <= 0) return false;
  auto line = std::make_unique<std::u16string>(u"0");
  try {
    line->reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return AddLine(std::move(line));
}

bool CISEditableTextField::ContainsLine(const std::u16string* line) const {
  return line && std::any_of(Lines.begin(), Lines.end(),
                             [&](const auto& held) { return held.get() == line; });
}

bool CISEditableTextField::AddLine(std::u16string* line) {
  if (!line || ContainsLine(line)) return false;
  Lines.emplace_back(line);
  return true;
}

bool CISEditableTextField::AddLine(std::unique_ptr<std::u16string> line) {
  if (!line) return false;
  if (ContainsLine(line.get())) {
    (void)line.release();  // already owned
    return false;
  }
  Lines.push_back(std::move(line));
  return true;
}

bool CISEditableTextField::RemoveLine(std::u16string* line) {
  auto it = std::find_if(Lines.begin(), Lines.end(),
                         [&](const auto& held) { return held.get() == line; });
  if (!line || it == Lines.end()) return false;
  Lines.erase(it);
  return true;
}

bool CISEditableTextField::RemoveLineAt(int32_t index) { return RemoveLine(GetLineAt(index)); }

void CISEditableTextField::RemoveAllLines() { Lines.clear(); }

bool CISEditableTextField::Render(SpriteBatch* sprite, int32_t originX, int32_t originY,
                                  uint32_t colour) {
  (void)colour;  // the field's own colour is used
  if (Hidden == 1) return false;
  const int64_t x = int64_t{originX} + Bounds.X, y = int64_t{originY} + Bounds.Y;
  if (RenderListenerCount > 0) {
    const auto clamp = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
    };
    FireRenderEvent(kEventRender, sprite, clamp(x), clamp(y), Bounds.Width, Bounds.Height, 0);
    return true;
  }
  Font* font = FieldFont ? FieldFont : DefaultFont::Get();
  if (!font) return false;
  const int64_t lineHeight = font->GetTextMetrics().height;
  const uint32_t argb = Colour.Argb();
  bool drawn = false;
  for (size_t i = 0; i < Lines.size(); ++i)
    drawn |= DrawTextAt(font, sprite, Lines[i]->c_str(), x,
                        y + static_cast<int64_t>(i) * lineHeight, argb);
  return drawn;
}

}  // namespace kv
