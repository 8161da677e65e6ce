// CISTextLineList: an ordered list of owned text lines drawn one under the
// other, one font height apart, with the list's own font and colour (the
// lines' fonts and colours are ignored when the list draws them). Not a
// component: a persistent object. The tooltip keeps its text in one.
//
// SetText splits a text at line feeds. The text is taken to use carriage
// return + line feed pairs: the unit before each line feed is dropped. The
// last line gets the units after the last line feed, or a single space when
// the text ends with a line feed (or its only line feed is its first unit).
//
// Record: type 11, kind 11, 56-byte header; +44 line count, +48 the line
// directory (types all 1, kinds all 14, offsets, sizes) right after the
// parameter list, +52 zero; then the line records. Loading appends to the
// lines already held. Neither the font nor the colour is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/CISTextLine.h"
#include "model/CISObject.h"
#include "model/ChildRecords.h"
#include "model/OwningList.h"

namespace kv {

class Font;
class SpriteBatch;

class CISTextLineList : public CISObject {
 public:
  static constexpr int32_t kHeaderSize = rec::kListHeaderSize;

  CISTextLineList();
  ~CISTextLineList() override;

  // --- CISObject ---
  std::unique_ptr<CISObject> Clone() const override;  // new list, then CopyFrom
  int32_t GetSavedSize() const override;  // name + parameters + twice the header + lines
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 11 (the kind is not checked); appends every (1, 14) entry that
  // loads as a line without parent. False and nothing changed when refused.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ReleaseAll() override;  // object release, then every line

  // --- list ---
  // False for null or self. Clones of the other's lines replace these; the
  // font, colour, name and id are copied.
  virtual bool CopyFrom(const CISTextLineList* other);
  virtual void SetLinesParent(CISComponent* parent);
  virtual Font* GetFont() const { return ListFont; }
  virtual void SetFont(Font* font) { ListFont = font; }  // lent; null: DefaultFont
  virtual TextColour GetColour() const { return Colour; }
  virtual void SetColour(float red, float green, float blue, float alpha) {
    Colour = {red, green, blue, alpha};
  }
  // Line i at (x, y + i x line height) in the list's colour; lines without
  // text keep their row. True when any line drew. The colour argument is not
  // used.
  virtual bool DrawLines(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t colour);
  virtual int32_t GetLineCount() const { return Lines.Count(); }
  virtual CISTextLine* GetLineAt(int32_t index) const;  // null out of range
  // Adopts the line; false (the caller keeps it) for null or a line held.
  virtual bool AddLine(CISTextLine* line);
  bool AddLine(std::unique_ptr<CISTextLine> line);  // deleted when refused
  // AddLine for each; true when at least one was added. Refused lines stay
  // the caller's.
  virtual bool AddLines(CISTextLine* const* lines, int32_t count);
  // Splits at line feeds; null or empty text: false, the lines stay.
  virtual bool SetText(const char16_t* text);
  virtual bool RemoveLine(CISTextLine* line);  // deletes it; false when absent
  virtual void RemoveAllLines();
  virtual bool ContainsLine(const CISTextLine* line) const;
  virtual const std::vector<std::unique_ptr<CISTextLine>>& GetLines() const { return Lines.All(); }
  virtual CISTextLine* FindLineByName(const char16_t* name, int32_t* outIndex) const;
  virtual CISTextLine* FindLineById(int32_t id, int32_t* outIndex) const;
  // Outputs 0 first; for a non-empty list and a font: the widest line's
  // estimate and the sum of the lines' heights.
  virtual void MeasureLines(Font* font, int32_t* width, int32_t* height) const;

  // The lines a text splits into (empty for null or empty text).
  static std::vector<std::unique_ptr<CISTextLine>> SplitLines(const char16_t* text);

 protected:
  std::unique_ptr<CISObject> NewInstance() const override {
    return std::make_unique<CISTextLineList>();
  }

 private:
  OwningList<CISTextLine> Lines;
  Font* ListFont = nullptr;  // lent; null: DefaultFont
  TextColour Colour;
};

}  // namespace kv
