// CISTooltip (component type 15): a small text box (a filled background, a
// frame and one or more lines of text) drawn in the tooltip style of the
// object it describes. The style is not stored with the tooltip: the skin
// hands it the described object's style each time it shows it.
//
// The skin, once per frame while a tooltip is shown:
//   tooltip.ApplyStyle(object->GetTooltipStyle(), device);  // rebuilds only on change
//   tooltip.SetText(object->GetTooltipText());              // split at line feeds
//   int32_t w = 0, h = 0;
//   tooltip.MeasureTooltip(&w, &h);        // text + 2 x padding each way
//   tooltip.SetPlacement({x, y, w, h});    // moved back inside the skin as needed
//   tooltip.Render(&sprites, 0, 0, 0xFFFFFFFF);
//
// Look: TooltipPadding p is both the text's inset and the frame's thickness.
// The box of MeasureTooltip's size is filled from (X - p, Y - p) with the
// background colour; the frame (solid, p thick) lies along its top and left
// edges inside and its right and bottom edges just outside; the text starts
// at (X, Y) in the text colour, one font height per line. The font is
// rebuilt from the style's face, size (pixel height 21 + trunc((size - 16)
// x 4 / 3) as the em size; 12 gives 16) and bold/italic. Underline and
// strikeout are carried but not drawn.
//
// Record: type 1, kind 15, 128-byte header; +120 offset and +124 size of the
// text-line list; then the name, the text-line list and the parameter list.
// The style, the font and the rectangles are not saved. Legacy tooltip
// records (legacy types 42 to 44) give an empty tooltip.
#pragma once

#include <cstdint>
#include <memory>

#include "components/CISComponent.h"
#include "controls/CISTextLineList.h"
#include "controls/CISVisibleRectangle.h"
#include "platform/gfx/Font.h"

namespace kv {

class GraphicsDevice;

class CISTooltip : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 128;
  enum Field : int32_t {
    kTextLinesOffsetAt = 120,
    kTextLinesSizeAt = 124,
  };
  static constexpr int32_t kLegacyTypeFirst = 42;
  static constexpr int32_t kLegacyTypeLast = 44;

  explicit CISTooltip(CISComponent* parent = nullptr);
  ~CISTooltip() override;

  // --- CISObject / CISComponent ---
  std::unique_ptr<CISObject> Clone() const override;  // a new tooltip, then CopyTooltip
  int32_t GetSavedSize() const override;              // name + parameters + 256 + text list
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind 15, block type 15; else false and nothing changed. A stored
  // text list that loads replaces the text; a record without a name keeps
  // the name held.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // Accepts any record (true when the buffer is valid) and reads nothing.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  void ReleaseAll() override;  // component release, font, text list deleted
  // Component defaults, an empty text list (when it has none), no font
  // name, font size 0 and no font attributes: the first ApplyStyle rebuilds.
  void ResetToDefaults() override;
  bool CopyFrom(const CISComponent* other) override;  // CopyTooltip
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // Draws the box, frame and text (see the class comment); there is no
  // hidden test: the skin decides. Kind 12 instead when render listeners
  // exist. True when anything drew.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;

  // --- tooltip ---
  // False for null, self or another type. The other's text list (a copy),
  // then the component part; the text copy's result.
  virtual bool CopyTooltip(const CISTooltip* other);
  // Outputs 0 first; with a text list: its lines measured with the font that
  // draws them (the tooltip's own, else the default font), plus 2 x padding
  // each way (2p x 2p without any font).
  virtual void MeasureTooltip(int32_t* width, int32_t* height) const;
  // Recolours the box and frame (opaque) and builds the font from the style
  // held. False for a null device, else true; a font that cannot be made
  // keeps the old one.
  virtual bool RebuildResources(GraphicsDevice* device);
  // Takes the style (a copy of its values and strings) and rebuilds when the
  // face, size, attributes, background or frame colour changed (or either
  // side has no face). The rebuild's result, or true when none was needed;
  // false for a null style.
  virtual bool ApplyStyle(const TooltipStyle* style, GraphicsDevice* device);
  virtual CISTextLineList* GetTextLines() const { return TextLines.get(); }
  virtual bool SetText(const char16_t* text);  // split at line feeds; false without a list
  virtual Font* GetFont() const { return TooltipFont.get(); }
  virtual void ReleaseFont() { TooltipFont.reset(); }

  // The font's pixel height for a style's font size (negative: the em size),
  // computed without overflow.
  static int32_t FontHeightForSize(int32_t size);

 private:
  std::unique_ptr<Font> TooltipFont;
  std::unique_ptr<CISTextLineList> TextLines;
  CISVisibleRectangle Background;
  CISVisibleRectangle Frame;
};

}  // namespace kv
