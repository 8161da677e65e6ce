// CISSkin (component type 13): the whole visible interface of a window. A
// skin owns one background (fixed-size or resizable) that holds every
// control, a tooltip it shows for the control under the pointer, and the
// size rules the window applies when it takes the skin.
//
// Drawing, once per frame, with the panorama between the passes:
//   skin.RenderBackgroundPass(&sprites, 0, 0, 0xFFFFFFFF);  // image and bands
//   tour.RenderView(viewAreaRect);                          // the panorama
//   skin.RenderControlsPass(&sprites, 0, 0, 0xFFFFFFFF);    // the controls
//   skin.RenderOverlayPass(&sprites, 0, 0, 0xFFFFFFFF);     // view-area hook, tooltip
//
// Input: the mouse and key handlers offer the event to each child of the
// background in index order (mouse points made relative to the skin) until
// one takes it. A press first hides the tooltip; a release clears the
// process-wide mouse-button flag. A release that no control takes (the
// pointer left the pressed control) is followed by a pointer move at the
// same place, so the pressed control returns to its normal look at once.
//
// Tooltips: a control entered with tooltip text is remembered (ShowTooltip)
// and prepared at the next drawing, which has the device: the tooltip takes
// the control's style and text, is measured and moved back inside the
// background (and inside the visible area the window gives, the part of
// the window on the screen). It stays until the pointer leaves the control
// or presses.
//
// Records: current layout type 1, kind 13, 164-byte header (+120/+124 the
// background record, +128 its kind, +132.. the size rules): name,
// background, parameter list. Legacy layout type 31: the design size, the
// initial size and the size rules of the root, the background (legacy type
// 27) at the offset stored at +68, the controls from the root's directory.
// A load that fails leaves the skin as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/CISComponent.h"
#include "controls/CISBackground.h"
#include "controls/CISTooltip.h"

namespace kv {

class CISButton;
class CISFile;
class CISSlider;
class ComponentFactory;

// Width, height.
struct SizePair {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const SizePair&) const = default;
};

class CISSkin : public CISComponent {
 public:
  static constexpr int32_t kHeaderSize = 164;
  enum Field : int32_t {
    kBackgroundOffsetAt = 120,
    kBackgroundSizeAt = 124,
    kBackgroundKindAt = 128,
    kMinSizeEnabledAt = 132,
    kMinWidthAt = 136,
    kMinHeightAt = 140,
    kMaxSizeEnabledAt = 144,
    kMaxWidthAt = 148,
    kMaxHeightAt = 152,
    kInitialWidthAt = 156,
    kInitialHeightAt = 160,
  };
  // The legacy root record (legacy type 31).
  static constexpr int32_t kLegacyType = 31;
  enum LegacyField : int32_t {
    kLegacyTypeAt = 4,
    kLegacyDesignWidthAt = 28,
    kLegacyDesignHeightAt = 32,
    kLegacyClassNameAt = 52,  // byte length, offset
    kLegacyBackgroundAt = 68,
    kLegacyInitialWidthAt = 128,
    kLegacyInitialHeightAt = 132,
    kLegacyMinEnabledAt = 212,
    kLegacyMinWidthAt = 216,
    kLegacyMinHeightAt = 220,
    kLegacyMaxEnabledAt = 224,
    kLegacyMaxWidthAt = 228,
    kLegacyMaxHeightAt = 232,
    kLegacyRecordEnd = 236,
  };
  // The record kind whose name is a skin class name.
  static constexpr int32_t kClassNameKind = 65;
  static constexpr int32_t kTooltipHidden = 3;
  static constexpr int32_t kTooltipShown = 0;
  static constexpr int32_t kBackgroundFixed = 0;
  static constexpr int32_t kBackgroundResizable = 1;

  // Component defaults; parent (other than the skin) becomes its parent
  // and anchor target; then SetBackgroundKind(backgroundKind).
  explicit CISSkin(CISComponent* parent = nullptr, int32_t backgroundKind = kBackgroundFixed);
  ~CISSkin() override;

  // --- CISObject / CISComponent ---
  // 328 + name + parameters + background saved sizes.
  int32_t GetSavedSize() const override;
  // Name, background, parameters, then the header; nothing without a background.
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // A current skin record, or (no magic, version below 3.0) LoadLegacySkin.
  // False, nothing changed, when the record or its background is refused.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  void ResetToDefaults()
      override;                // component defaults, type 13, the fields' defaults, a new tooltip
  void ReleaseAll() override;  // component releases, background and tooltip deleted
  bool CopyFrom(const CISComponent* other) override;              // CopySkinFrom
  std::unique_ptr<CISComponent> CreateInstance() const override;  // same background kind
  // The background's Render, the view-area hook (when the background drew)
  // and the tooltip. False when hidden or without background or sprite.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t keys) override;
  bool OnMouseWheel(int32_t delta, int32_t x, int32_t y, int32_t keys) override;
  bool OnKeyDown(int32_t key, int32_t keyData) override;
  bool OnKeyUp(int32_t key, int32_t keyData) override;
  bool OnKeyOther(int32_t a, int32_t b) override;
  // Shows the control's tooltip when it has text, then the component behaviour.
  void OnEntered(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;
  // Hides the tooltip, then the component behaviour.
  void OnLeft(CISComponent* source, int32_t x, int32_t y, int32_t keys) override;

  // --- skin ---
  // False for null, self or another component type: the component part, a
  // clone of the other's background, its kind and size rules.
  virtual bool CopySkinFrom(const CISSkin* other);
  virtual bool IsValid() const;  // a background with a valid image
  virtual int32_t GetBackgroundKind() const { return BackgroundKind; }
  // Reads GetSize() bytes from the file's position into a zeroed buffer and
  // loads them.
  virtual bool LoadFromFile(CISFile* file, GraphicsDevice* device);
  // Save(file, 0, context, none) when the file is given and the skin valid; else 0.
  virtual int32_t SaveToFile(CISFile* file, void* context);
  // The three drawing passes (see the header comment); each false when
  // hidden or without a sprite or background.
  virtual bool RenderBackgroundPass(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t flags);
  virtual bool RenderControlsPass(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t flags);
  virtual bool RenderOverlayPass(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t flags);
  // Called with the view area during drawing; nothing here.
  virtual void DrawViewAreaHook(SpriteBatch* sprite, CISPartition* viewArea, const Rect& rect);
  // The legacy root (type 31) at offset; false, nothing changed, when
  // refused or its background is not valid.
  virtual bool LoadLegacySkin(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device);
  virtual void SetSizeFromPair(const SizePair& pair) { SetSize(pair.Width, pair.Height); }
  // Resizes the background; the skin takes its size; repaints.
  virtual void SetSize(int32_t width, int32_t height);
  virtual SizePair GetSize() const;  // the background's (0, 0 without)
  virtual void GetSizeOut(int32_t* width, int32_t* height) const;
  virtual SizePair GetMinimalSize() const;  // the background's minimum (0, 0 without)
  virtual void GetSizeOutAgain(int32_t* width, int32_t* height) const;

  // The background's children (0, false or null without a background).
  virtual int32_t GetChildCount() const;
  virtual CISComponent* GetChild(int32_t index) const;
  virtual bool AddChild(CISComponent* component);     // adopts when true
  virtual bool RemoveChild(CISComponent* component);  // deletes it
  virtual bool ContainsChild(const CISComponent* component) const;
  virtual CISComponentList* GetChildList() const;
  virtual CISComponent* FindChildByName(const char16_t* name, int32_t* outIndex) const;
  virtual CISComponent* FindChildById(int32_t id, int32_t* outIndex) const;
  virtual CISSlider* FindSliderByName(
      const char16_t* name) const;  // first type-11 child of that name
  virtual CISButton* FindButtonByCommand(
      const char16_t* name) const;  // first type-8 child with the command
  virtual void RemoveButtonsByCommand(const char16_t* name);
  virtual CISBackground* GetBackground() const { return Background.get(); }
  // Adopts; false for null or the current one (the caller keeps a refused
  // one). Sets the kind from the type (5 fixed, 6 resizable) and finds the
  // view area.
  virtual bool SetBackground(CISBackground* background);
  bool SetBackground(std::unique_ptr<CISBackground> background);  // deleted when refused

  // The background's bands (0, false or null without a background).
  virtual int32_t GetBandCount() const;
  virtual CISPartition* GetBand(int32_t index) const;
  virtual bool AddBandObject(CISPartition* band);
  virtual bool RemoveBand(CISPartition* band);
  virtual bool ContainsBand(const CISPartition* band) const;
  virtual CISPartitionList* GetBandList() const;
  virtual CISPartition* FindBandByName(const char16_t* name, int32_t* outIndex) const;
  virtual CISPartition* FindBandById(int32_t id, int32_t* outIndex) const;
  virtual CISPartition* FindViewArea();  // the band "VIEW_AREA", remembered
  virtual CISPartition* GetViewArea() const { return ViewArea; }

  // Remembers the control and places the tooltip at (x, y + the cursor
  // height); it is prepared at the next drawing. False for a null control
  // or without a tooltip.
  virtual bool ShowTooltip(CISComponent* control, int32_t x, int32_t y);
  virtual void HideTooltip();
  // The part of the skin a tooltip must stay in besides the background
  // (skin coordinates); an empty rectangle: the background only.
  void SetTooltipArea(const ComponentRect& area) { TooltipArea = area; }
  // Deletes the background and makes an empty one of the new kind (0 fixed,
  // 1 resizable, another value: none); nothing when the kind is the same.
  virtual void SetBackgroundKind(int32_t kind);

  // The skin class name stored in a record: the name of a current record of
  // type 1 and kind 65, or the class-name string of a legacy root; nothing
  // otherwise.
  static std::optional<std::u16string> GetSkinClassName(const RecordBuffer& buffer, int32_t offset);

  // The factory the background makes its controls with (borrowed); null:
  // the player's factory (PlayerComponentFactory).
  void SetFactory(const ComponentFactory* factory) { Factory = factory; }
  const ComponentFactory& GetFactory() const;

  // --- size rules and tooltip state (plain fields) ---
  uint8_t MinSizeEnabled = 0;
  int32_t MinWidth = 0, MinHeight = 0;
  uint8_t MaxSizeEnabled = 0;  // values below 1 mean the screen size
  int32_t MaxWidth = 0, MaxHeight = 0;
  int32_t InitialWidth = 0, InitialHeight = 0;

  CISTooltip* GetTooltip() const { return Tooltip.get(); }
  int32_t GetTooltipState() const { return TooltipState; }
  bool IsTooltipPending() const { return TooltipPending != 0; }
  CISComponent* GetTooltipOwner() const { return TooltipOwner; }
  uint32_t GetTooltipShownAt() const { return TooltipShownAt; }

 protected:
  // Step 4 and 5 of drawing: prepares a pending tooltip and draws a shown
  // one; true when it drew.
  bool RenderTooltip(SpriteBatch* sprite, int32_t originX, int32_t originY);
  // Replaces the background (the old one deleted) and parents the new one.
  void ReplaceBackground(std::unique_ptr<CISBackground> background);
  template <typename Handler>
  bool RouteToChildren(bool mouse, const Handler& handler);

  int32_t BackgroundKind = kBackgroundFixed;
  std::unique_ptr<CISBackground> Background;
  std::unique_ptr<CISTooltip> Tooltip;
  int32_t TooltipState = kTooltipHidden;
  uint32_t TooltipShownAt = 0;
  uint8_t TooltipPending = 0;
  CISComponent* TooltipOwner = nullptr;  // borrowed; cleared when children go
  ComponentRect TooltipArea{};
  CISPartition* ViewArea = nullptr;  // one of the background's bands
  const ComponentFactory* Factory = nullptr;
};

}  // namespace kv
