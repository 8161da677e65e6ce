/*
 * Builds the saved form of a package from its description. BuildTour makes the scenes, BuildRoot
 * puts the tour under a root, and SaveRoot writes the root to memory; both WritePackage forms give
 * the root its skin before saving. WritePackageWithLegacySkin saves the root without one, appends
 * skin bytes made by the caller and patches the root's fields to match. An empty result means
 * failure throughout.
 */
#include "authoring/packagewriter/PackageWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/CLens.h"
#include "model/CIDataSource.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {

std::vector<uint8_t> SaveRoot(const CISkinnableMedia& root) {
  CISMemoryFile file;
  const int32_t end =
      root.Save(&file, 0, reinterpret_cast<void*>(CISkinnableMedia::kFileContext), nullptr);
  if (end <= 0) return {};
  return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + end);
}

// Overwrites four bytes in place, in the machine's byte order; `at` + 4 must not pass the end.
// memcpy allows any alignment.
void Put(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
  std::memcpy(bytes.data() + at, &v, 4);
}

}  // namespace

// Null when a scene's lens is refused, which drops the whole tour. A scene the tour does not
// accept is deleted and the loop goes on.
std::unique_ptr<CIVirtualTour> BuildTour(const PackageDesc& desc) {
  auto tour = std::make_unique<CIVirtualTour>();
  if (!desc.tourName.empty()) tour->SetName(desc.tourName.c_str());
  for (const PackageScene& s : desc.scenes) {
    auto* scene = new CIScene();
    scene->SetName(s.name.c_str());
    scene->SetMediaKind(s.kind);
    CIDataSource source;
    source.SetKind(CIDataSource::kKindFile);
    source.SetLocation(s.videoFile.c_str());
    scene->SetDataSource(&source);
    scene->SetHorizontalOrientation(s.horizontalOrientation);
    scene->SetVerticalOrientation(s.verticalOrientation);
    scene->SetCircleCenterX(s.circleCenterX);
    scene->SetCircleCenterY(s.circleCenterY);
    scene->SetInnerRadius(s.innerRadius);
    scene->SetOuterRadius(s.outerRadius);
    scene->SetInitialPan(s.initialPan);
    scene->SetInitialTilt(s.initialTilt);
    scene->SetInitialFov(s.initialFov);
    scene->SetPanMin(s.panMin);
    scene->SetPanMax(s.panMax);
    scene->SetTiltMin(s.tiltMin);
    scene->SetTiltMax(s.tiltMax);
    scene->SetFovMin(s.fovMin);
    scene->SetFovMax(s.fovMax);
    if (s.lens) {
      CLens lens;
      lens.SetLensName(s.lens->name);
      lens.SetAngles(s.lens->minAngle, s.lens->maxAngle);
      // Points are pairs, so the shorter list sets the count: 5 xs and 4 ys give 4 points.
      const auto count = static_cast<int32_t>(std::min(s.lens->xs.size(), s.lens->ys.size()));
      if (!lens.GetCurve()->SetPoints(s.lens->xs.data(), s.lens->ys.data(), count) ||
          !scene->SetLens(&lens)) {
        delete scene;
        return nullptr;
      }
    } else if (s.kind == CIScene::kKindRectangular) {
      // A rectangular picture is the whole sphere: its rows run from +90
      // degrees at the top to -90 at the bottom (the default lens covers
      // only -45..45, which would squash the picture to half its height).
      if (CLens* lens = scene->GetLens()) lens->SetAngles(-90.0f, 90.0f);
    }
    if (!tour->AddScene(scene)) delete scene;
  }
  return tour;
}

std::unique_ptr<CISkinnableMedia> BuildRoot(const PackageDesc& desc) {
  auto root = std::make_unique<CISkinnableMedia>();
  if (!desc.name.empty()) root->SetName(desc.name.c_str());
  if (!desc.description.empty()) root->SetDescription(desc.description.c_str());
  root->SetId(desc.id);
  std::unique_ptr<CIVirtualTour> tour = BuildTour(desc);
  if (!tour) return nullptr;
  root->SetTour(tour.release());
  return root;
}

std::vector<uint8_t> WritePackage(const PackageDesc& desc, const CISSkin& skin) {
  auto root = BuildRoot(desc);
  if (!root) return {};
  std::unique_ptr<CISComponent> copy = skin.CloneComponent();
  auto* copied = dynamic_cast<CISSkin*>(copy.get());
  if (!copied) return {};
  // Released only after the cast succeeded; until then `copy` still frees the clone on the early
  // return.
  copy.release();
  root->SetSkin(copied);
  return SaveRoot(*root);
}

std::vector<uint8_t> WritePackage(const PackageDesc& desc, std::unique_ptr<CISSkin> skin) {
  if (!skin) return {};
  auto root = BuildRoot(desc);
  if (!root) return {};
  root->SetSkin(skin.release());
  return SaveRoot(*root);
}

// The skin begins where the root ends, and writeSkin is told that offset. Its result must count
// from the package's start: the first `at` bytes are skipped. With a root of 1000 bytes and a
// result of 1500, the offset is 1000, the size 500 and the total 1500.
std::vector<uint8_t> WritePackageWithLegacySkin(
    const PackageDesc& desc, const std::function<std::vector<uint8_t>(int32_t at)>& writeSkin) {
  auto root = BuildRoot(desc);
  if (!root) return {};
  std::vector<uint8_t> bytes = SaveRoot(*root);
  if (bytes.empty()) return {};
  const auto at = static_cast<int32_t>(bytes.size());
  const std::vector<uint8_t> skin = writeSkin(at);
  // Nothing past the root's length means there is no skin to append.
  if (skin.size() <= bytes.size()) return {};
  const auto size = static_cast<int32_t>(skin.size() - bytes.size());
  bytes.insert(bytes.end(), skin.begin() + at, skin.end());
  Put(bytes, CISkinnableMedia::kSkinOffsetAt, at);
  Put(bytes, CISkinnableMedia::kSkinSizeAt, size);
  // Patched after the insertion, so that the total includes the skin.
  Put(bytes, rec::kTotalSizeAt, static_cast<int32_t>(bytes.size()));
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out what is still buffered, so its result counts. It stands first so that the
  // file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace kv
