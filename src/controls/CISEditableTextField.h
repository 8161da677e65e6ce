// CISEditableTextField (component type 12): a multi-line text field that
// draws its lines (plain owned UTF-16 strings) one under the other, one font
// height apart, in one font and one colour, from the component's top-left
// corner, unclipped. It has no caret, selection or editing: every mouse,
// wheel and key handler refuses the input, so it passes on to other
// components. It has no record either: saving writes nothing and loading
// fails, so a package record of kind 12 gives no component; a field exists
// only when the program makes one (through the component factory or a
// clone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/CISComponent.h"
#include "controls/CISTextLine.h"

namespace kv {

class Font;

class CISEditableTextField : public CISComponent {
 public:
  explicit CISEditableTextField(CISComponent* parent = nullptr);
  ~CISEditableTextField() override;

  // --- CISObject / CISComponent ---
  void ReleaseAll() override;  // component release, then every line
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopyEditField
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // False when hidden, without lines or without any font; kind 12 instead
  // when render listeners exist. Line i at (originX + X, originY + Y + i x
  // line height) in the field's colour (the colour argument is not used).
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool OnMouseMove(int32_t, int32_t, int32_t) override { return false; }
  bool OnMouseDown(int32_t, int32_t, int32_t) override { return false; }
  bool OnMouseUp(int32_t, int32_t, int32_t) override { return false; }
  bool OnMouseWheel(int32_t, int32_t, int32_t, int32_t) override { return false; }
  bool OnKeyDown(int32_t, int32_t) override { return false; }
  bool OnKeyUp(int32_t, int32_t) override { return false; }
  bool OnKeyOther(int32_t, int32_t) override { return false; }

  // --- field ---
  // False for null, self or another type. The component part, then copies
  // of the other's lines replace these; the font and colour.
  virtual bool CopyEditField(const CISEditableTextField* other);
  virtual int32_t GetLineCount() const { return static_cast<int32_t>(Lines.size()); }
  virtual std::u16string* GetLineAt(int32_t index) const;  // null out of range
  // n <= 0: false. Otherwise a new line with room for n characters holding
  // "0"; false when that much memory cannot be had.
  virtual bool AddLineWithCapacity(int32_t n);
  // Adopts the line; false (the caller keeps it) for null or a line held.
  virtual bool AddLine(std::u16string* line);
  bool AddLine(std::unique_ptr<std::u16string> line);  // deleted when refused
  virtual bool RemoveLine(std::u16string* line);       // frees it; false when absent
  virtual bool RemoveLineAt(int32_t index);
  virtual void RemoveAllLines();
  virtual bool ContainsLine(const std::u16string* line) const;  // pointer identity
  virtual const std::vector<std::unique_ptr<std::u16string>>& GetLines() const { return Lines; }
  virtual Font* GetFont() const { return FieldFont; }
  virtual void SetFont(Font* font) { FieldFont = font; }  // lent; null: DefaultFont
  virtual TextColour GetColour() const { return Colour; }
  virtual void SetColour(float red, float green, float blue, float alpha) {
    Colour = {red, green, blue, alpha};
  }

 private:
  std::vector<std::unique_ptr<std::u16string>> Lines;
  Font* FieldFont = nullptr;  // lent; null: DefaultFont
  TextColour Colour;
};

}  // namespace kv
