// Backgrounds: the picture behind a skin, cut into named bands, plus the
// ordinary child components of a container.
//
// A background owns one image and a list of bands (CISPartition). Every band
// draws the part of the image under its design rectangle into its current
// rectangle, stretched or tiled. ResizeTo places the bands by their anchors
// (corners keep their size, edges and the centre stretch or tile with the
// window), then moves the free children with the band (or strip) they were
// authored in; anchored children follow their anchors. The band called
// "VIEW_AREA" marks where the panorama is drawn.
//
//   CISResizableBackground: the nine-band frame, authored at 680 x 520.
//   CISFixedSizeBackground: always laid out at its authored size; draws its
//                           whole image unscaled and only announces bands.
//   CISBackground:          the general class (type 4).
//
// Drawing: Render = bands then children. A skin draws in two passes with the
// panorama between them: RenderBands (image parts) and RenderChildren
// (controls). With kind-12 render listeners a background draws nothing and
// raises one kind-12 event instead (phase 0 Render, 1 bands, 2 children).
//
//   auto bg = std::make_unique<CISResizableBackground>();
//   bg->SetImage(&frameImage);
//   bg->ResizeTo(800, 600);
//   CISPartition* view = bg->FindBandByName(u"VIEW_AREA", nullptr);
//   bg->RenderBands(&sprites, 0, 0, 0xFFFFFFFF);   // then the panorama
//   bg->RenderChildren(&sprites, 0, 0, 0xFFFFFFFF);
//
// Record: type 1, kind 4/5/6, 144-byte header (+120/+124 child list,
// +128/+132 band list, +136/+140 image): name, image, band list, parameter
// list, child list. A record without a loadable image is refused.
// Legacy: types 26/27 with a band directory of legacy type-25 band records,
// placements in percent of the legacy parent's size (field tables below,
// shared with LegacyRecordWriter).
#pragma once

#include <cstdint>
#include <memory>

#include "controls/CISContainer.h"
#include "controls/CISPartition.h"
#include "controls/CISPartitionList.h"

namespace kv {

class CISImage;

// Names of the nine bands of the resizable frame.
inline constexpr const char16_t* kTopLeftBand = u"TOP_LEFT_BAND";
inline constexpr const char16_t* kTopPadding = u"TOP_PADDING";
inline constexpr const char16_t* kTopRightBand = u"TOP_RIGHT_BAND";
inline constexpr const char16_t* kRightPadding = u"RIGHT_PADDING";
inline constexpr const char16_t* kBottomRightBand = u"BOTTOM_RIGHT_BAND";
inline constexpr const char16_t* kBottomPadding = u"BOTTOM_PADDING";
inline constexpr const char16_t* kBottomLeftBand = u"BOTTOM_LEFT_BAND";
inline constexpr const char16_t* kLeftPadding = u"LEFT_PADDING";
inline constexpr const char16_t* kViewArea = u"VIEW_AREA";

// The legacy band roles 0..8: the band's name and its anchors.
struct LegacyBandRole {
  const char16_t* name;
  ComponentAnchors anchors;
};
inline constexpr int32_t kLegacyBandRoleCount = 9;
inline constexpr int32_t kLegacyViewAreaRole = 8;
extern const LegacyBandRole kLegacyBandRoles[kLegacyBandRoleCount];

// Legacy layout of a background record (legacy types 26 and 27).
namespace legacy_background {
inline constexpr int32_t kFixedType = 26;
inline constexpr int32_t kType = 27;
enum Field : int32_t {
  kTypeAt = 4,
  kBandCountAt = 8,       // > 0
  kBandDirectoryAt = 12,  // n legacy types, then n absolute offsets
  kXAt = 20,              // float, percent of the reference width
  kYAt = 24,              // float, percent of the reference height
  kWidthAt = 28,          // pixels
  kHeightAt = 32,         // pixels
  kResizableAt = 36,      // nonzero: CISResizableBackground
  kImageAt = 108,         // absolute offset of an image record (either layout)
  kIdAt = 120,
  kNameAt = 124,  // byte length, absolute offset
  kRecordEnd = 132,
};
}  // namespace legacy_background

// Legacy layout of a band record (legacy type 25).
namespace legacy_band {
inline constexpr int32_t kType = 25;
enum Field : int32_t {
  kTypeAt = 4,
  kLeftAt = 20,    // float, percent of the reference width
  kTopAt = 24,     // float, percent of the reference height
  kWidthAt = 28,   // float, percent (view area: the right margin)
  kHeightAt = 32,  // float, percent (view area: the bottom margin)
  kRoleAt = 36,    // 0..8, kLegacyBandRoles
  kTileModeAt = 52,
  kHasArrangementAt = 64,  // 1: +68 gives the arrangement
  kArrangementAt = 68,     // 0..3
  kStripCountAt = 72,
  kSpacingAt = 76,
  kRecordEnd = 80,
};
// Legacy strip counts above this (or above the band's extent in pixels)
// are not split.
inline constexpr int32_t kMaxStrips = 1024;
}  // namespace legacy_band

// The two ways legacy readers turn a stored percentage into pixels, in
// single precision, truncated towards zero (values outside the int range
// give 0): PercentOf = trunc(percent / 100 x reference) (band positions),
// ScaledPercent = trunc(reference x percent / 100) (band sizes, the
// background's position).
int32_t LegacyPercentOf(int32_t reference, float percent);
int32_t LegacyScaledPercent(int32_t reference, float percent);

struct BackgroundSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const BackgroundSize&) const = default;
};

// A band to add to a background: its name, its design rectangle (also its
// first rectangle), and per edge whether it is anchored and its margin.
// `replace` first deletes every band of that name.
struct BandLayout {
  const char16_t* name = nullptr;
  bool replace = false;
  ComponentRect design{};
  bool anchorLeft = false;
  bool anchorTop = false;
  bool anchorRight = false;
  bool anchorBottom = false;
  int32_t marginLeft = 0;
  int32_t marginTop = 0;
  int32_t marginRight = 0;
  int32_t marginBottom = 0;
};

class CISBackground : public CISContainer {
 public:
  static constexpr int32_t kHeaderSize = 144;
  enum Field : int32_t {
    kBandListOffsetAt = 128,
    kBandListSizeAt = 132,
    kImageOffsetAt = 136,
    kImageSizeAt = 140,
  };
  // Render-event phases.
  static constexpr int32_t kPhaseWhole = 0;
  static constexpr int32_t kPhaseBands = 1;
  static constexpr int32_t kPhaseChildren = 2;

  explicit CISBackground(CISComponent* parent = nullptr);
  ~CISBackground() override;

  // --- CISObject / CISComponent / CISContainer ---
  // 544 + name + parameters + image + bands + children.
  int32_t GetSavedSize() const override;
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Type 1, kind = this class's type and a loadable image; else false and
  // nothing changed. A band list that fails to load leaves no bands.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // A legacy background record (as a child of a legacy container): the
  // background's own legacy reader.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  void ResetToDefaults() override;  // container defaults, type, no image, an empty band list
  void ReleaseAll() override;       // container releases, image and bands deleted
  bool CopyFrom(const CISComponent* other) override;  // CopyBackgroundFrom
  std::unique_ptr<CISComponent> CreateInstance() const override;
  // Hidden: false. Bands, then children; true when anything drew.
  bool Render(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour) override;

  // --- background ---
  // False for null, itself or another type: a clone of the other's image
  // (or none), clones of its bands, then the container part.
  virtual bool CopyBackgroundFrom(const CISBackground* background);
  virtual bool HasImage() const;  // an image is present and valid
  virtual CISImage* GetImage() const { return Image.get(); }
  // Stores a copy and hands it to every band; false for null or a failed
  // copy (the old image stays).
  virtual bool SetImage(const CISImage* image);
  virtual int32_t GetBandCount() const { return Bands ? Bands->GetPartitionCount() : 0; }
  virtual CISPartition* GetBand(int32_t index) const;
  // A new band (parent: this background) laid out as `layout` says. Null on
  // failure.
  virtual CISPartition* AddBand(const BandLayout& layout);
  // Adopts; the band's parent becomes this background and its image the
  // background's. False for null or a band already held.
  virtual bool AddBandObject(CISPartition* band);
  bool AddBandObject(std::unique_ptr<CISPartition> band);  // deleted when refused
  virtual bool RemoveBand(CISPartition* band);             // deletes it
  virtual bool ContainsBand(const CISPartition* band) const;
  virtual CISPartitionList* GetBandList() const { return Bands.get(); }
  virtual CISPartition* FindBandByName(const char16_t* name, int32_t* outIndex) const;
  virtual CISPartition* FindBandById(int32_t id, int32_t* outIndex) const;
  // The first drawing pass: the bands only (phase 1 for listeners).
  virtual bool RenderBands(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour);
  // The second drawing pass: the children only (phase 2 for listeners).
  virtual bool RenderChildren(SpriteBatch* sprite, int32_t originX, int32_t originY,
                              uint32_t colour);
  // Reads a legacy background record (types 26, 27): image, design
  // rectangle, bands, name and id. False (nothing changed) for another
  // type, no bands or an image that does not load.
  virtual bool LoadLegacyBackground(const RecordBuffer& buffer, int32_t offset,
                                    int32_t referenceWidth, int32_t referenceHeight,
                                    GraphicsDevice* device);
  // LoadLegacyBackground, then, when it succeeds, the children of the
  // legacy container (type 31) at childrenOffset. The result is that of the
  // background's reader.
  virtual bool LoadLegacyBackgroundAndChildren(const RecordBuffer& buffer, int32_t backgroundOffset,
                                               int32_t childrenOffset, int32_t referenceWidth,
                                               int32_t referenceHeight, GraphicsDevice* device);
  virtual void ResizeToSize(const BackgroundSize& size) { ResizeTo(size.Width, size.Height); }
  // Takes the size (nothing without a band list), places the bands by their
  // anchors, then the children by anchors and by the regions of the bands.
  virtual void ResizeTo(int32_t width, int32_t height);
  virtual BackgroundSize GetSize() const { return {Bounds.Width, Bounds.Height}; }
  // Either pointer may be null.
  virtual void GetSizeOut(int32_t* width, int32_t* height) const;
  // (0, 0) unless all eight edge bands exist; else the largest sum of the
  // opposite bands' design sizes along each axis.
  virtual BackgroundSize GetMinimumSize() const;
  virtual void GetSizeOutAgain(int32_t* width, int32_t* height) const { GetSizeOut(width, height); }

 protected:
  CISBackground(CISComponent* parent, int32_t type);
  bool FireWholeRender(SpriteBatch* sprite, int32_t originX, int32_t originY, int32_t phase);
  bool RenderBandList(SpriteBatch* sprite, int32_t originX, int32_t originY, uint32_t colour);

  std::unique_ptr<CISPartitionList> Bands;
  std::unique_ptr<CISImage> Image;

 private:
  void OwnDefaults();
};

}  // namespace kv
