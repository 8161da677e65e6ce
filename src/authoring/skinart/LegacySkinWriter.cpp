/*
 * Lays out legacy skin records in one growing buffer, where each append returns the absolute
 * offset that its parent stores. That fixes the order of calls: images come before icons, states
 * before their command, and a button's icons and command before the button itself. The root is the
 * exception, since it must sit at the start of the skin: it is reserved first and filled by
 * FinishLegacyRoot once the offsets of its children and background are known. WriteSimpleSkin runs
 * this whole sequence for the built-in skin.
 */
#include "authoring/skinart/LegacySkinWriter.h"

#include <zlib.h>

#include "components/CISCommand.h"
#include "components/CISState.h"
#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISResizableBackground.h"
#include "controls/CISSlider.h"
#include "controls/LegacySliderWriter.h"
#include "imaging/CISIcon.h"
#include "imaging/LegacyImageDecoder.h"
#include "skin/CISSkin.h"

namespace kv::skinart {

namespace {

constexpr int32_t kLegacyImageHeader = 260;
constexpr int32_t kLegacyStateSize = 36;

// The kind and the icon id are separate fields, so a state could show an icon numbered
// differently. An empty tooltip writes no string, and its size and offset fields stay as Reserve
// left them.
int32_t AppendState(LegacyRecordWriter& w, int32_t kind, int32_t iconId,
                    std::u16string_view tooltip) {
  const int32_t at = w.Reserve(kLegacyStateSize);
  w.PutI32(at + 4, CISState::kLegacyType);
  w.PutI32(at + 20, kind);
  w.PutI32(at + 24, iconId);
  if (!tooltip.empty()) w.PutString(at, 28, tooltip);
  return at;
}

// A command covering its whole button, with four states showing icons 0..3.
int32_t AppendCommand(LegacyRecordWriter& w, std::u16string_view word, int32_t id,
                      std::u16string_view tooltip) {
  // The loop variable serves as both state kind and icon id, which works because
  // AppendLegacyButton numbers its icons 0..3 in the same order. The states are written before the
  // command is reserved, as the directory needs their offsets.
  std::vector<std::pair<int32_t, int32_t>> states;
  for (int32_t kind = 0; kind < 4; ++kind)
    states.push_back({CISState::kLegacyType, AppendState(w, kind, kind, tooltip)});
  const int32_t at = w.Reserve(CISCommand::kLegacyRecordEnd);
  w.PutI32(at + 4, CISCommand::kLegacyType);
  w.PutI32(at + 20, id);
  // The rectangle is in percent of the button, not in pixels: 0, 0, 100, 100 covers it whatever
  // its size. CISCommand::LoadLegacy converts it back with the reference width and height.
  w.PutF32(at + CISCommand::kLegacyRectAt, 0.0f);
  w.PutF32(at + CISCommand::kLegacyRectAt + 4, 0.0f);
  w.PutF32(at + CISCommand::kLegacyRectAt + 8, 100.0f);
  w.PutF32(at + CISCommand::kLegacyRectAt + 12, 100.0f);
  w.PutString(at, CISCommand::kLegacyNameAt, word);
  w.PutDirectory(at, states);
  return at;
}

}  // namespace

int32_t AppendLegacyImage(LegacyRecordWriter& w, const Picture& picture) {
  // compressBound gives the worst-case length, so compress2 has enough room. The call then
  // overwrites packedSize with the real length, and only that many bytes are appended.
  uLongf packedSize = compressBound(static_cast<uLong>(picture.bgra.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, picture.bgra.data(),
                static_cast<uLong>(picture.bgra.size()), Z_BEST_COMPRESSION) != Z_OK)
    return -1;
  // Nothing is reserved until compression has succeeded, so a failed image leaves the writer
  // unchanged. The header goes in before the pixels, and its data offset is patched in afterwards.
  const int32_t at = w.Reserve(kLegacyImageHeader);
  const int32_t data = w.Append(packed.data(), packedSize);
  w.PutI32(at + LegacyImageRecord::kTypeAt, LegacyImageRecord::kLegacyType);
  w.PutI32(at + LegacyImageRecord::kEncodingAt, kEncodingZlib);
  w.PutI32(at + LegacyImageRecord::kDataOffsetAt, data);
  w.PutI32(at + LegacyImageRecord::kDataSizeAt, static_cast<int32_t>(packedSize));
  w.PutI32(at + LegacyImageRecord::kWidthAt, picture.width);
  w.PutI32(at + LegacyImageRecord::kHeightAt, picture.height);
  w.PutI32(at + 40, 32);  // bits per pixel
  return at;
}

int32_t AppendLegacyIcon(LegacyRecordWriter& w, int32_t iconId, int32_t imageOffset) {
  const int32_t at = w.Reserve(32);
  w.PutI32(at + 4, CISIcon::kLegacyType);
  w.PutI32(at + CISIcon::kLegacyIconIdAt, iconId);
  w.PutI32(at + CISIcon::kLegacyImageAt, imageOffset);
  return at;
}

int32_t AppendLegacyButton(LegacyRecordWriter& w, const LegacyButtonDesc& desc,
                           int32_t referenceWidth, int32_t referenceHeight) {
  // Four image and icon pairs and then the command are collected here, giving the button a
  // directory of five entries. If an image fails, the button is given up with -1, but records
  // already appended stay in the buffer.
  std::vector<std::pair<int32_t, int32_t>> children;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t image = AppendLegacyImage(w, desc.pictures[i]);
    if (image < 0) return -1;
    children.push_back({CISIcon::kLegacyType, AppendLegacyIcon(w, i, image)});
  }
  children.push_back({CISCommand::kLegacyType, AppendCommand(w, desc.word, desc.id, desc.tooltip)});
  const int32_t at = w.Reserve(CISButton::kLegacyRecordEnd);
  w.PutI32(at + 4, CISButton::kLegacyType);
  // The position is stored as a percentage of the reference frame while the size stays in pixels,
  // so the caller must pass the frame that desc.x and desc.y were measured in.
  w.PutF32(at + CISButton::kLegacyXAt, LegacyPositionPercent(desc.x, referenceWidth));
  w.PutF32(at + CISButton::kLegacyYAt, LegacyPositionPercent(desc.y, referenceHeight));
  w.PutI32(at + CISButton::kLegacyWidthAt, desc.width);
  w.PutI32(at + CISButton::kLegacyHeightAt, desc.height);
  w.PutI32(at + CISButton::kLegacyCompositeAt, 0);
  w.PutI32(at + CISButton::kLegacyIdAt, desc.id);
  if (!desc.name.empty()) w.PutString(at, CISButton::kLegacyNameAt, desc.name);
  w.PutDirectory(at, children);
  return at;
}

// Call this after the background and all children have been appended, because it stores their
// offsets. `root` is an offset rather than a pointer, so it stays valid however much the buffer
// has grown since it was reserved.
void FinishLegacyRoot(LegacyRecordWriter& w, int32_t root, const LegacySkinSizes& sizes,
                      std::u16string_view className, int32_t backgroundOffset,
                      const std::vector<std::pair<int32_t, int32_t>>& children) {
  w.PutI32(root + CISSkin::kLegacyTypeAt, CISSkin::kLegacyType);
  w.PutI32(root + CISSkin::kLegacyDesignWidthAt, sizes.designWidth);
  w.PutI32(root + CISSkin::kLegacyDesignHeightAt, sizes.designHeight);
  w.PutI32(root + CISSkin::kLegacyBackgroundAt, backgroundOffset);
  w.PutI32(root + CISSkin::kLegacyInitialWidthAt, sizes.initialWidth);
  w.PutI32(root + CISSkin::kLegacyInitialHeightAt, sizes.initialHeight);
  w.PutI32(root + CISSkin::kLegacyMinEnabledAt, sizes.minEnabled);
  w.PutI32(root + CISSkin::kLegacyMinWidthAt, sizes.minWidth);
  w.PutI32(root + CISSkin::kLegacyMinHeightAt, sizes.minHeight);
  w.PutI32(root + CISSkin::kLegacyMaxEnabledAt, sizes.maxEnabled);
  w.PutI32(root + CISSkin::kLegacyMaxWidthAt, sizes.maxWidth);
  w.PutI32(root + CISSkin::kLegacyMaxHeightAt, sizes.maxHeight);
  if (!className.empty()) w.PutString(root, CISSkin::kLegacyClassNameAt, className);
  w.PutDirectory(root, children);
}

std::vector<uint8_t> WriteSimpleSkin(int32_t base) {
  constexpr int32_t kW = 680, kH = 520;
  LegacyRecordWriter w;
  // The leading bytes make every later offset count from the start of the whole package. With base
  // = 4096 the root lands at 4096; with 0 nothing is reserved and the root comes first.
  if (base > 0) w.Reserve(static_cast<size_t>(base));
  const int32_t root = w.Reserve(kLegacyRootSize);
  std::vector<std::pair<int32_t, int32_t>> children;

  // The position slider: a track picture per state and a round thumb.
  {
    std::vector<std::pair<int32_t, int32_t>> trackIcons;
    const uint32_t trackColours[4] = {0xFF5A6B7C, 0xFF7A8FA4, 0xFF1E88E5, 0xFF3A3F45};
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t image = AppendLegacyImage(
          w, DrawTrack(kPositionSliderRect[2], kPositionSliderRect[3], trackColours[i]));
      trackIcons.push_back({CISIcon::kLegacyType, AppendLegacyIcon(w, i, image)});
    }
    // The thumb is an ordinary legacy button, square with the track's height (12 x 12). Its
    // reference frame is the track, not the skin, and its position stays at 0, 0.
    LegacyButtonDesc thumb;
    thumb.word = u"THUMB";
    thumb.width = thumb.height = kPositionSliderRect[3];
    for (int32_t i = 0; i < 4; ++i)
      thumb.pictures[i] = DrawIcon(Glyph::Thumb, kPositionSliderRect[3], kStateLooks[i]);
    const int32_t thumbAt =
        AppendLegacyButton(w, thumb, kPositionSliderRect[2], kPositionSliderRect[3]);
    LegacySliderDesc slider;
    slider.xPercent = LegacyPositionPercent(kPositionSliderRect[0], kW);
    slider.yPercent = LegacyPositionPercent(kPositionSliderRect[1], kH);
    slider.width = kPositionSliderRect[2];
    slider.height = kPositionSliderRect[3];
    slider.name = kPositionSliderName;
    slider.tooltipText = u"Position";
    for (int32_t i = 0; i < 4; ++i) slider.stateIconIds[i] = i;
    slider.thumbOffset = thumbAt;
    slider.children = trackIcons;
    // AppendLegacySlider works on a plain byte vector, so it gets a copy of the buffer and only
    // the bytes it added are brought back. The copy has the same length as the writer up to
    // `before`, so the absolute offsets in the new bytes, and sliderAt, hold in the writer too. A
    // change made to earlier bytes of the copy would be lost.
    std::vector<uint8_t> bytes = w.Bytes();
    const size_t before = bytes.size();
    const int32_t sliderAt = AppendLegacySlider(bytes, slider);
    w.Append(bytes.data() + before, bytes.size() - before);
    children.push_back({CISSlider::kLegacyType, sliderAt});
  }

  // Ids follow the table order, from 1 for Resize to 9 for Close, so reordering kSimpleSkinButtons
  // renumbers the buttons and their commands.
  int32_t id = 1;
  for (const SimpleSkinButton& b : kSimpleSkinButtons) {
    LegacyButtonDesc desc;
    desc.name = b.name;
    desc.word = b.word;
    desc.tooltip = b.tooltip;
    desc.x = b.x;
    desc.y = b.y;
    desc.width = desc.height = b.size;
    desc.id = id++;
    for (int32_t i = 0; i < 4; ++i) desc.pictures[i] = DrawIcon(b.glyph, b.size, kStateLooks[i]);
    children.push_back({CISButton::kLegacyType, AppendLegacyButton(w, desc, kW, kH)});
  }

  // The background last: the frame picture, the nine standard bands.
  const int32_t frame = AppendLegacyImage(w, DrawFrame(kW, kH));
  CISResizableBackground standard;
  // A default-constructed background supplies the band layout for this frame size; the fields set
  // below replace its name, size and resizable flag.
  LegacyBackgroundDesc background = DescribeLegacyBackground(standard, kW, kH);
  background.name = u"Frame";
  background.width = kW;
  background.height = kH;
  background.resizable = 1;
  const int32_t backgroundAt = w.WriteBackground(background, frame);

  // Resizable down to a size whose view area still holds the key list whole.
  LegacySkinSizes sizes;
  // Only the minimum is set here. The design size comes from the defaults of LegacySkinSizes, 680
  // x 520, which must stay equal to kW and kH because the button positions were scaled by those.
  sizes.minEnabled = 1;
  sizes.minWidth = kSimpleSkinMinimum[0];
  sizes.minHeight = kSimpleSkinMinimum[1];
  FinishLegacyRoot(w, root, sizes, kSimpleSkinName, backgroundAt, children);
  return w.Bytes();
}

}  // namespace kv::skinart
