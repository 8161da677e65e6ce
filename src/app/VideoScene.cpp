#include "app/VideoScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/CIScene.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "media/PictureMapping.h"
#include "media/ViewHeading.h"
#include "model/CIDataSource.h"
#include "platform/sys/Utf.h"

namespace kv {

namespace {

constexpr double kInitialFov = 90.0;

// The part of the decoded picture one eye sees.
PictureCrop EyeCrop(const VideoProbe& probe) {
  PictureCrop crop;
  const bool right = probe.stereoRightFirst;  // the left eye is the second half
  if (probe.stereo == VideoProbe::Stereo::TopBottom) {
    crop.top = right ? 0.5 : 0.0;
    crop.bottom = right ? 1.0 : 0.5;
  } else if (probe.stereo == VideoProbe::Stereo::SideBySide) {
    crop.left = right ? 0.5 : 0.0;
    crop.right = right ? 1.0 : 0.5;
  }
  return crop;
}

void UseFile(CIScene& scene, const std::string& absolute) {
  CIDataSource source;
  source.SetKind(CIDataSource::kKindFile);
  const std::u16string location = Utf8ToUtf16(absolute);
  source.SetLocation(location.c_str());
  scene.SetDataSource(&source);
}

// A ring picture: the circle around the picture's centre, through the
// scene's own ring mapping (kind 3) with a straight lens curve.
void MakeRing(CIScene& scene, const VideoProbe& probe) {
  scene.SetMediaKind(CIScene::kKindCircular);
  scene.SetCircleCenterX(probe.width / 2);
  scene.SetCircleCenterY(probe.height / 2);
  scene.SetOuterRadius(std::min(probe.width, probe.height) / 2);
  scene.SetInnerRadius(std::min(probe.width, probe.height) / 8);
  CLens lens;
  lens.SetAngles(-45.0f, 45.0f);
  CSpline straight;
  const float xs[2] = {0.0f, 1.0f}, ys[2] = {0.0f, 1.0f};
  straight.SetPoints(xs, ys, 2);
  lens.SetCurve(&straight);
  scene.SetLens(&lens);
  scene.SetInitialPan(0.0);
  scene.SetInitialTilt(0.0);
}

}  // namespace

bool ParseProjectionChoice(const std::string& word, ProjectionChoice* choice, double* lensFov) {
  static const struct {
    const char* word;
    ProjectionChoice choice;
    double fov, lowest;  // a lens: its default field of view and the least one taken
  } kWords[] = {{"auto", ProjectionChoice::Auto, 0, 0},
                {"equirect", ProjectionChoice::Equirect, 0, 0},
                {"cubemap", ProjectionChoice::Cubemap, 0, 0},
                {"ring", ProjectionChoice::Ring, 0, 0},
                {"flat", ProjectionChoice::Flat, 0, 0},
                {"eac", ProjectionChoice::Eac, 0, 0},
                {"dual-fisheye", ProjectionChoice::DualFisheye, kDualFisheyeFov, 180},
                {"fisheye", ProjectionChoice::Fisheye, kFisheyeFov, 60}};
  const size_t colon = word.find(':');
  const std::string name = word.substr(0, colon);
  for (const auto& w : kWords) {
    if (name != w.word) continue;
    double fov = w.fov;
    if (colon != std::string::npos) {
      const std::string text = word.substr(colon + 1);
      char* end = nullptr;
      fov = text.empty() ? 0 : std::strtod(text.c_str(), &end);
      if (w.fov == 0 || end == nullptr || *end != '\0' || !(fov >= w.lowest && fov <= 360.0))
        return false;
    }
    if (choice != nullptr) *choice = w.choice;
    if (lensFov != nullptr) *lensFov = fov;
    return true;
  }
  return false;
}

std::unique_ptr<CIScene> MakeVideoScene(const std::string& absolute, const VideoProbe& probe,
                                        ProjectionChoice choice, double lensFov) {
  auto scene = std::make_unique<CIScene>();
  scene->SetMediaKind(CIScene::kKindRectangular);
  UseFile(*scene, absolute);
  scene->SetInitialFov(kInitialFov);
  if (choice == ProjectionChoice::Ring) {
    MakeRing(*scene, probe);
    return scene;
  }

  PictureMapping mapping;
  mapping.width = probe.width;
  mapping.height = probe.height;
  mapping.crop = EyeCrop(probe);
  const double eyeWidth = probe.width * (mapping.crop.right - mapping.crop.left);
  const double eyeHeight = probe.height * (mapping.crop.bottom - mapping.crop.top);
  const double shape = eyeWidth > 0.0 ? eyeHeight / eyeWidth : 0.5;

  const bool cube =
      choice == ProjectionChoice::Cubemap ||
      (choice == ProjectionChoice::Auto && probe.projection == VideoProbe::Projection::Cubemap);
  const bool declared = probe.projection == VideoProbe::Projection::Equirectangular &&
                        (choice == ProjectionChoice::Auto || choice == ProjectionChoice::Equirect);
  if (cube) {
    mapping.shape = PictureMapping::Shape::Cubemap;
    mapping.cubePadding = probe.cubePadding;
  } else if (choice == ProjectionChoice::Eac) {
    mapping.shape = PictureMapping::Shape::EquiAngularCubemap;
  } else if (choice == ProjectionChoice::DualFisheye || choice == ProjectionChoice::Fisheye) {
    const bool dual = choice == ProjectionChoice::DualFisheye;
    mapping.shape = dual ? PictureMapping::Shape::DualFisheye : PictureMapping::Shape::Fisheye;
    mapping.lensFov = lensFov > 0 ? lensFov : dual ? kDualFisheyeFov : kFisheyeFov;
  } else if (choice == ProjectionChoice::Flat) {
    mapping.yawLeft = -45.0;
    mapping.yawRight = 45.0;
    mapping.pitchTop = std::min(89.0, 45.0 * shape);
    mapping.pitchBottom = -mapping.pitchTop;
    scene->SetInitialFov(std::min(120.0, 2.2 * mapping.pitchTop));
  } else if (declared) {
    // The picture's place in a whole equirectangular surface; bounds that
    // leave nothing (or are not numbers) count as none.
    const double left = probe.boundLeft, right = probe.boundRight;
    const double top = probe.boundTop, bottom = probe.boundBottom;
    if (left >= 0 && right >= 0 && top >= 0 && bottom >= 0 && left + right < 1.0 &&
        top + bottom < 1.0) {
      mapping.yawLeft = -180.0 + 360.0 * left;
      mapping.yawRight = 180.0 - 360.0 * right;
      mapping.pitchTop = 90.0 - 180.0 * top;
      mapping.pitchBottom = -90.0 + 180.0 * bottom;
    }
  } else if (choice == ProjectionChoice::Auto) {
    // No projection in the file: the picture's true angles, on the horizon.
    const double half = std::min(90.0, 180.0 * shape);
    mapping.pitchTop = half;
    mapping.pitchBottom = -half;
  }
  // (Equirect chosen for a file that declares none: the whole sphere.)

  // The file's pose turns the picture on the sphere (see PictureMapping.h):
  // the first view looks straight ahead of the world, heading 0.
  const bool posed = probe.projection != VideoProbe::Projection::None &&
                     choice != ProjectionChoice::Flat && std::isfinite(probe.yaw) &&
                     std::isfinite(probe.pitch) && std::isfinite(probe.roll);
  if (posed) {
    mapping.yaw = probe.yaw;
    mapping.pitch = std::clamp(probe.pitch, -90.0, 90.0);
    mapping.roll = probe.roll;
  }
  scene->SetPictureMapping(mapping);
  // The first view the file asks for (the older XML metadata), else ahead.
  const double heading = posed ? probe.viewHeading.value_or(0.0) : 0.0;
  const double tilt = posed ? probe.viewPitch.value_or(0.0) : 0.0;
  scene->SetInitialPan(PanFromHeading(heading));
  scene->SetInitialTilt(std::clamp(tilt, -90.0, 90.0));
  // The lens keeps the vertical span (drawing uses the mapping).
  CLens lens;
  lens.SetAngles(static_cast<float>(mapping.pitchBottom), static_cast<float>(mapping.pitchTop));
  scene->SetLens(&lens);
  return scene;
}

}  // namespace kv
