// Builders shared by the tour's tests: a scene with a name, a picture kind
// and (optionally) the video file it names, and a record's saved bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "media/CIScene.h"
#include "model/CIDataSource.h"
#include "support/RecordTestUtil.h"

namespace kv::test {

// A new scene (the caller, or the list it is added to, owns it).
inline CIScene* NewScene(const char16_t* name, int32_t kind, const char16_t* file = nullptr) {
  auto* s = new CIScene();
  s->SetName(name);
  s->SetMediaKind(kind);
  if (file) {
    CIDataSource source;
    source.SetKind(CIDataSource::kKindFile);
    source.SetLocation(file);
    s->SetDataSource(&source);
  }
  return s;
}

inline std::vector<uint8_t> Save(const CISObject& o) {
  return SaveBytes([&](CISFile& f, int32_t at) { return o.Save(&f, at, nullptr, nullptr); });
}

}  // namespace kv::test
