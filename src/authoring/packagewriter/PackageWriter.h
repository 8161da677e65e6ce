// Builds whole packages (the root record with a tour and a skin) from
// parts, for the end-to-end tests and the demo. The tour is made from a
// list of scenes, each naming its video file (with its picture geometry,
// lens, orientation codes and view when given); the skin is either a current
// skin object (saved as it is) or a legacy skin written in place by a
// function that lays it out at a given offset.
//
//   PackageDesc desc;
//   desc.name = u"Demo";
//   desc.scenes = {{u"Hall", u"hall.mp4", CIScene::kKindRectangular}};
//   std::vector<uint8_t> bytes = WritePackage(desc, skin);            // current skin
//   std::vector<uint8_t> legacy = WritePackageWithLegacySkin(desc,
//       [](int32_t at) { return skinart::WriteSimpleSkin(at); });       // legacy skin
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CISkinnableMedia.h"
#include "media/CIScene.h"
#include "media/CIVirtualTour.h"

namespace kv {

// A scene's lens: its name, elevation range in degrees and curve knots
// (at least 5, x strictly increasing).
struct PackageLens {
  std::u16string name = u"Custom Lens";
  float minAngle = -45.0f, maxAngle = 45.0f;
  std::vector<float> xs, ys;
};

// A scene; the fields after `kind` default to a new scene's values.
struct PackageScene {
  std::u16string name;
  std::u16string videoFile;  // relative to the player's current directory
  int32_t kind = CIScene::kKindRectangular;
  int32_t horizontalOrientation = 10, verticalOrientation = 13;
  int32_t circleCenterX = 0, circleCenterY = 0, innerRadius = 0, outerRadius = 0;
  double initialPan = 0.0, initialTilt = 0.0, initialFov = 70.0;
  double panMin = 0.0, panMax = 360.0;
  double tiltMin = -90.0, tiltMax = 90.0;
  double fovMin = 10.0, fovMax = 165.0;
  std::optional<PackageLens> lens{};  // none: the default lens (rectangular: over -90..90)
};

struct PackageDesc {
  std::u16string name;         // none when empty
  std::u16string description;  // none when empty
  int32_t id = 1;
  std::u16string tourName = u"Tour";
  std::vector<PackageScene> scenes;
};

// A tour holding the described scenes (no scene current); null when a
// described lens is refused.
std::unique_ptr<CIVirtualTour> BuildTour(const PackageDesc& desc);
// A root with the described name, description, id and tour, and no skin;
// null when the tour cannot be built.
std::unique_ptr<CISkinnableMedia> BuildRoot(const PackageDesc& desc);

// The package bytes (the root at offset 0); empty when a part cannot be saved.
std::vector<uint8_t> WritePackage(const PackageDesc& desc, const CISSkin& skin);
// The same with the skin adopted instead of copied (no copy of its pictures);
// empty for a null skin.
std::vector<uint8_t> WritePackage(const PackageDesc& desc, std::unique_ptr<CISSkin> skin);
// The root and tour, then the legacy skin that `writeSkin(at)` lays out at
// offset `at` (returning the whole buffer up to its end, with anything in
// [0, at) ignored); the root's skin offset, size and total are filled in.
std::vector<uint8_t> WritePackageWithLegacySkin(
    const PackageDesc& desc, const std::function<std::vector<uint8_t>(int32_t at)>& writeSkin);
// Writes bytes to a file; false when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kv
