/*
 * Describes skins as inspector nodes, for both the current record and the legacy root. The current
 * view checks the header, then lists the background kind and size rules and lets the walker follow
 * the background. The legacy view first makes sure that the record really is a skin root, lets the
 * layout view list its controls, and then adds the skin's own fields and the background as a last
 * child. Both share the same size fields, so the summary can read either by the same names.
 */
#include "inspect/SkinViews.h"

#include <optional>
#include <string>

#include "inspect/ComponentViews.h"
#include "inspect/LayoutViews.h"
#include "skin/CISSkin.h"

namespace kv::inspect {

namespace {

// Sizes are listed even when their enabled flag is 0, so stored but inactive limits stay visible.
// FormatSummary looks up "initial size" by this exact name.
void SizeRules(Node& node, int32_t minEnabled, int32_t minW, int32_t minH, int32_t maxEnabled,
               int32_t maxW, int32_t maxH, int32_t initialW, int32_t initialH) {
  node.Add("minimum size enabled", int64_t{minEnabled});
  node.Add("minimum size", std::to_string(minW) + " x " + std::to_string(minH));
  node.Add("maximum size enabled", int64_t{maxEnabled});
  node.Add("maximum size", std::to_string(maxW) + " x " + std::to_string(maxH));
  node.Add("initial size", std::to_string(initialW) + " x " + std::to_string(initialH));
}

}  // namespace

void DescribeSkin(Walker& walker, const RecordBuffer& buf, int64_t offset, const rec::Header& h,
                  Node& node) {
  // The label is set before the size check so that a record that is too short still shows up as a
  // skin.
  node.label = "skin";
  if (h.headerSize < CISSkin::kHeaderSize || !buf.Has(offset, CISSkin::kHeaderSize)) {
    walker.Problem(offset, "skin header of " + std::to_string(h.headerSize) +
                               " bytes is short; the record would be refused");
    return;
  }
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  // The current record keeps its enabled flags in single bytes, while the legacy one uses whole
  // words. A failed read would leave v at 0.
  const auto byte = [&](int32_t at) {
    uint8_t v = 0;
    buf.ReadU8(offset + at, v);
    return int32_t{v};
  };
  // An unknown kind is shown with its number and reported, but the description goes on to the
  // sizes and background.
  const int32_t kind = word(CISSkin::kBackgroundKindAt);
  node.Add("background kind", kind == 0   ? std::string("fixed size")
                              : kind == 1 ? std::string("resizable")
                                          : "unknown (" + std::to_string(kind) + ")");
  if (kind != 0 && kind != 1)
    walker.Problem(offset,
                   "background kind " + std::to_string(kind) + "; the skin would be refused");
  SizeRules(node, byte(CISSkin::kMinSizeEnabledAt), word(CISSkin::kMinWidthAt),
            word(CISSkin::kMinHeightAt), byte(CISSkin::kMaxSizeEnabledAt),
            word(CISSkin::kMaxWidthAt), word(CISSkin::kMaxHeightAt), word(CISSkin::kInitialWidthAt),
            word(CISSkin::kInitialHeightAt));
  // The size word serves only as a presence test; the walker gets the offset alone.
  if (word(CISSkin::kBackgroundSizeAt) == 0) {
    walker.Problem(offset, "skin without a background; it would be refused");
    return;
  }
  node.children.push_back(
      walker.Record(buf.Nested(), word(CISSkin::kBackgroundOffsetAt), "background"));
}

bool DescribeLegacySkin(Walker& walker, const RecordBuffer& buf, int64_t offset, Node& node) {
  if (!buf.Has(offset, CISSkin::kLegacyRecordEnd) || !buf.EnterRecord()) return false;
  // A record that starts with the common magic is a current one, whatever its second word holds.
  if (buf.U32(offset) == rec::kMagic || buf.I32(offset + 4) != CISSkin::kLegacyType) return false;
  // A skin root names its background; a bare legacy container does not.
  const int32_t named = buf.I32(offset + CISSkin::kLegacyBackgroundAt);
  // The position comes from the record itself, so the room for a background is checked before its
  // type is read.
  if (!buf.Has(named, legacy_background::kRecordEnd) ||
      buf.I32(int64_t{named} + legacy_background::kTypeAt) != legacy_background::kType)
    return false;
  // The controls of the root's directory, as a legacy container shows them.
  if (!DescribeLegacyLayout(walker, buf, offset, CISSkin::kLegacyType, node)) return false;
  // Set after the layout view has run, so that this label stands whatever the layout view put
  // there.
  node.label = "skin (legacy)";
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const std::optional<std::u16string> name =
      CISSkin::GetSkinClassName(buf, static_cast<int32_t>(offset));
  // FormatSummary falls back to this field when a skin has no "name".
  if (name) node.Add("class name", Utf8(*name));
  node.Add("design size", std::to_string(word(CISSkin::kLegacyDesignWidthAt)) + " x " +
                              std::to_string(word(CISSkin::kLegacyDesignHeightAt)));
  SizeRules(node, word(CISSkin::kLegacyMinEnabledAt), word(CISSkin::kLegacyMinWidthAt),
            word(CISSkin::kLegacyMinHeightAt), word(CISSkin::kLegacyMaxEnabledAt),
            word(CISSkin::kLegacyMaxWidthAt), word(CISSkin::kLegacyMaxHeightAt),
            word(CISSkin::kLegacyInitialWidthAt), word(CISSkin::kLegacyInitialHeightAt));
  const int32_t background = word(CISSkin::kLegacyBackgroundAt);
  Node child;
  child.offset = background;
  const RecordBuffer nested = buf.Nested();
  // When the first 8 bytes do not fit, -1 stands in for the type; it can never match the
  // background type, so the layout view is not called.
  const int32_t type = nested.Has(background, 8) ? nested.I32(int64_t{background} + 4) : -1;
  if (type != legacy_background::kType ||
      !DescribeLegacyLayout(walker, nested, background, type, child)) {
    // The skin itself was recognised, so a bad background does not make the result false. It is
    // reported at the background's position, and the child stays in the tree under a label that
    // says so.
    walker.Problem(background, "the skin's background is not a legacy background record (type 27)");
    child.label = "background (missing)";
  }
  node.children.push_back(std::move(child));
  return true;
}

}  // namespace kv::inspect
