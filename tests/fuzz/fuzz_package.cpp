// Loads arbitrary bytes as a package: every record loader that reads package
// bytes is tried at offset 0 and at an offset the bytes themselves name,
// then the inspector walks the tree. Nothing may read outside the buffer,
// crash or run away.
#include <cstddef>
#include <cstdint>

#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "model/CIDataSource.h"
#include "model/CISParameterList.h"
#include "model/RecordBuffer.h"
#include "tools/Inspector.h"

namespace {

void LoadAt(const kv::RecordBuffer& buf, int32_t offset) {
  kv::CISParameterList list;
  list.Load(buf, offset, nullptr);
  kv::CIDataSource source;
  source.Load(buf, offset, nullptr);
  kv::CIVirtualTour tour;
  tour.Load(buf, offset, nullptr);
  kv::CISceneList scenes;
  scenes.Load(buf, offset, nullptr);
  kv::CIScene scene;
  scene.Load(buf, offset, nullptr);
  kv::CLens lens;
  if (lens.Load(buf, offset, 0) || lens.LoadStandalone(buf, kv::CLens::kRecordType, offset))
    lens.ElevationToRadius(10.0, 0.25, kv::CLens::kVerticalFromInner);
  kv::CSpline spline;
  if (spline.Load(buf, offset, 0) || spline.LoadStandalone(buf, 36, offset)) {
    for (float x = -0.5f; x <= 1.5f; x += 0.25f) spline.Evaluate(x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    kv::RecordBuffer buf(data, size);
    LoadAt(buf, 0);
    int32_t second = 0;
    if (buf.ReadI32(size >= 4 ? static_cast<int64_t>(size) - 4 : 0, second)) LoadAt(buf, second);
  }
  kv::inspect::InspectPackage(data, size);
  return 0;
}
