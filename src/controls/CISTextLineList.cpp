/*
 * Owns an ordered set of text lines and shows them as rows below each other. Rows come from a text
 * split at its line feeds, from child records, or from lines handed over singly. Drawing uses the
 * list's own font and colour and places a row by its index, so the font, colour and position of
 * the single lines play no part. Measuring, in contrast, asks each line for its estimate and
 * combines the results.
 */
#include "controls/CISTextLineList.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "controls/DefaultFont.h"
#include "model/ChildRecords.h"
#include "model/RecordFormat.h"
#include "platform/gfx/Font.h"

namespace kv {

CISTextLineList::CISTextLineList() = default;

CISTextLineList::~CISTextLineList() { RemoveAllLines(); }

std::unique_ptr<CISObject> CISTextLineList::Clone() const {
  auto copy = std::make_unique<CISTextLineList>();
  if (!copy->CopyFrom(this)) return nullptr;
  return copy;
}

void CISTextLineList::ReleaseAll() {
  CISObject::ReleaseAll();
  RemoveAllLines();
}

bool CISTextLineList::CopyFrom(const CISTextLineList* other) {
  // The self test matters because the next step empties this list, which would destroy the source
  // as well.
  if (!other || other == this) return false;
  RemoveAllLines();
  for (const auto& line : other->Lines) {
    auto copy = line->CloneComponent();
    // The clone arrives as a plain component. Ownership is released only after the cast has
    // succeeded; otherwise the smart pointer deletes the clone and the line is skipped.
    auto* text = dynamic_cast<CISTextLine*>(copy.get());
    if (!text) continue;
    (void)copy.release();
    AddLine(std::unique_ptr<CISTextLine>(text));
  }
  // The font is shared by pointer, not copied, so it must outlive both lists.
  ListFont = other->ListFont;
  Colour = other->Colour;
  if (other->GetName())
    SetName(other->GetName());
  else
    ClearName();
  Id = other->GetId();
  return true;
}

void CISTextLineList::SetLinesParent(CISComponent* parent) {
  // The parent is not remembered here, so this call does not cover lines that join the list later.
  for (const auto& line : Lines) line->SetParent(parent);
}

CISTextLine* CISTextLineList::GetLineAt(int32_t index) const { return Lines.At(index); }

bool CISTextLineList::ContainsLine(const CISTextLine* line) const { return Lines.Contains(line); }

bool CISTextLineList::AddLine(CISTextLine* line) { return Lines.Adopt(line); }

bool CISTextLineList::AddLine(std::unique_ptr<CISTextLine> line) {
  return Lines.Adopt(std::move(line));
}

bool CISTextLineList::AddLines(CISTextLine* const* lines, int32_t count) {
  if (!lines) return false;
  bool added = false;
  // The |= keeps going after a success, so every entry is offered to the list; the result is true
  // when at least one was taken. A count of 0 or less adds nothing.
  for (int32_t i = 0; i < count; ++i) added |= AddLine(lines[i]);
  return added;
}

bool CISTextLineList::RemoveLine(CISTextLine* line) { return Lines.Remove(line); }

void CISTextLineList::RemoveAllLines() { Lines.Clear(); }

CISTextLine* CISTextLineList::FindLineByName(const char16_t* name, int32_t* outIndex) const {
  return Lines.FindByName(name, outIndex);
}

CISTextLine* CISTextLineList::FindLineById(int32_t id, int32_t* outIndex) const {
  return Lines.FindById(id, outIndex);
}

std::vector<std::unique_ptr<CISTextLine>> CISTextLineList::SplitLines(const char16_t* text) {
  std::vector<std::unique_ptr<CISTextLine>> lines;
  // A null or empty text gives no rows at all, which SetText treats as a refusal.
  if (!text || !*text) return lines;
  const std::u16string_view all(text);
  size_t start = 0;
  // For "ab\r\ncd" the line feed is at 3, so the first row is units 0 and 1, "ab"; start moves to
  // 4 and the rest, "cd", becomes the last row.
  for (size_t lf = all.find(u'\n'); lf != std::u16string_view::npos; lf = all.find(u'\n', start)) {
    auto line = std::make_unique<CISTextLine>();
    // The unit before the line feed (the carriage return of a pair) is dropped.
    if (lf - start > 1) line->SetText(std::u16string(all.substr(start, lf - start - 1)).c_str());
    // A row with nothing before its line ending is added without a text, so the rows after it keep
    // their index and with it their height on screen.
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  auto last = std::make_unique<CISTextLine>();
  // A text that ends with its line feed still shows its last row.
  if (start < all.size()) {
    last->SetText(std::u16string(all.substr(start)).c_str());
  } else {
    // A space and not an empty row: the line then has a text, which MeasureText requires before it
    // reports a height.
    last->SetText(u" ");
  }
  lines.push_back(std::move(last));
  return lines;
}

bool CISTextLineList::SetText(const char16_t* text) {
  // Splitting comes before the removal for two reasons: a refused text leaves the old rows in
  // place, and the text may point into a line held here, whose storage the removal frees.
  auto lines = SplitLines(text);
  if (lines.empty()) return false;
  RemoveAllLines();
  for (auto& line : lines) AddLine(std::move(line));
  return true;
}

void CISTextLineList::MeasureLines(Font* font, int32_t* width, int32_t* height) const {
  if (width) *width = 0;
  if (height) *height = 0;
  if (Lines.Empty() || !font || (!width && !height)) return;
  // Rows lie below each other, so the width is the largest and the height the sum. Two rows of 104
  // x 16 and 64 x 16 measure 104 x 32. The sum runs in 64 bits and is capped when stored.
  int32_t widest = 0;
  int64_t total = 0;
  for (const auto& line : Lines) {
    int32_t w = 0, h = 0;
    line->MeasureText(font, &w, &h);
    widest = std::max(widest, w);
    total += h;
  }
  if (width) *width = widest;
  if (height)
    *height = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

bool CISTextLineList::DrawLines(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t colour) {
  (void)colour;  // the list's own colour is used
  Font* font = ListFont ? ListFont : DefaultFont::Get();
  if (!font) return false;
  // One row height serves the whole list, since all rows are drawn with the same font.
  const int64_t lineHeight = font->GetTextMetrics().height;
  const uint32_t argb = Colour.Argb();
  bool drawn = false;
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    const char16_t* text = Lines.At(i)->GetText();
    if (!text) continue;
    // The index counts rows without text too, so they leave a gap. With y = 20 and a row height of
    // 16, row 2 is drawn at 52 even if row 1 is empty. DrawTextAt narrows the 64-bit result.
    drawn |= DrawTextAt(font, sprite, text, x, y + static_cast<int64_t>(i) * lineHeight, argb);
  }
  return drawn;
}

// ---------------------------------------------------------------------------
// Records

int32_t CISTextLineList::GetSavedSize() const {
  return SavedSizeWithChildren(kHeaderSize, Lines.All()) + GetNameSavedSize() +
         GetParametersSavedSize();
}

int32_t CISTextLineList::Save(CISFile* file, int32_t offset, void* context,
                              ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kTextLineList, rec::kTextLineList, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveParameters(writer, context);
  SaveChildren(writer, Lines.All(), context);
  return writer.Finish(directory);  // +52 stays 0
}

bool CISTextLineList::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kTextLineList)) return false;
  ChildDirectoryReader children;
  // The directory and the name are checked before the first field is written, so a refusal changes
  // nothing.
  if (!children.Read(buffer, offset)) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  LoadObjectFields(buffer, header);
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < children.Count(); ++i) {
    const rec::DirectoryEntry entry = children.Entry(i);
    // Children that are not text lines are passed over, and a line that fails to load is left out;
    // the load still succeeds.
    if (entry.type != rec::kComponent || entry.kind != kComponentTextLine) continue;
    auto line = std::make_unique<CISTextLine>();
    // Loaded lines are added in directory order. Nothing in this method empties the list first, so
    // they join whatever it already holds.
    if (line->Load(nested, entry.offset, device)) AddLine(std::move(line));
  }
  return true;
}

}  // namespace kv
