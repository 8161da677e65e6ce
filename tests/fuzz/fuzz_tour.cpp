// Tours, scene lists, scenes, lenses and splines from untrusted bytes, at
// offset 0 and at an offset the bytes name: each that loads is saved, loaded
// from the saved bytes and saved again (the two saves must be equal), and
// its lens curve is evaluated across and beyond its range.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzCommon.h"
#include "media/CIScene.h"
#include "media/CISceneList.h"
#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "media/CSpline.h"

namespace {

using kv::CISMemoryFile;
using kv::RecordBuffer;
namespace fz = kv::fuzz;

void Evaluate(const kv::CSpline& spline) {
  for (float x = -0.5f; x <= 1.5f; x += 0.125f) spline.Evaluate(x);
}

void LoadAt(const RecordBuffer& buf, int32_t offset) {
  kv::CIVirtualTour tour;
  if (tour.Load(buf, offset, nullptr)) fz::RoundTrip("tour", tour);
  kv::CISceneList scenes;
  if (scenes.Load(buf, offset, nullptr)) fz::RoundTrip("scene list", scenes);
  kv::CIScene scene;
  if (scene.Load(buf, offset, nullptr)) {
    fz::RoundTrip("scene", scene);
    if (const kv::CLens* lens = scene.GetLens()) Evaluate(*lens->GetCurve());
  }
  kv::CLens lens;
  if (lens.Load(buf, offset, 0) || lens.LoadStandalone(buf, kv::CLens::kRecordType, offset)) {
    lens.ElevationToRadius(10.0, 0.25, kv::CLens::kVerticalFromInner);
    Evaluate(*lens.GetCurve());
    const auto saved = fz::Saved([&](CISMemoryFile& f) { return lens.Save(&f, 0); });
    fz::CheckRoundTrip(
        "lens", saved, [] { return std::make_unique<kv::CLens>(); },
        [](kv::CLens& l, const RecordBuffer& b) { return l.Load(b, 0, 0); },
        [](const kv::CLens& l, CISMemoryFile& f) { return l.Save(&f, 0); });
  }
  kv::CSpline spline;
  if (spline.Load(buf, offset, 0) || spline.LoadStandalone(buf, 36, offset)) {
    Evaluate(spline);
    const auto saved = fz::Saved([&](CISMemoryFile& f) { return spline.Save(&f, 0); });
    fz::CheckRoundTrip(
        "spline", saved, [] { return std::make_unique<kv::CSpline>(); },
        [](kv::CSpline& s, const RecordBuffer& b) { return s.Load(b, 0, 0); },
        [](const kv::CSpline& s, CISMemoryFile& f) { return s.Save(&f, 0); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::Setup();
  const RecordBuffer buf(data, size);
  LoadAt(buf, 0);
  if (const int32_t second = fz::NamedOffset(buf, size); second > 0) LoadAt(buf, second);
  return 0;
}
