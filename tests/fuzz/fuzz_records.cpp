// The record spine: a record's common header with its parameter list, a
// parameter list alone, and a data source, loaded from untrusted bytes at
// offset 0 and at an offset the bytes name. Whatever loads is copied, saved,
// loaded from the saved bytes and saved again: the two saves must be equal.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzCommon.h"
#include "model/CIDataSource.h"
#include "model/CISObject.h"
#include "model/CISParameterList.h"

namespace {

using kv::CISMemoryFile;
using kv::RecordBuffer;
namespace fz = kv::fuzz;

void LoadAt(const RecordBuffer& buf, int32_t offset) {
  kv::CISParameterList list;
  if (list.Load(buf, offset, nullptr)) {
    kv::CISParameterList copy;
    copy.CopyFrom(&list);
    const auto saved =
        fz::Saved([&](CISMemoryFile& f) { return list.Save(&f, 0, nullptr, nullptr); });
    fz::CheckRoundTrip(
        "parameter list", saved, [] { return std::make_unique<kv::CISParameterList>(); },
        [](kv::CISParameterList& l, const RecordBuffer& b) { return l.Load(b, 0, nullptr); },
        [](const kv::CISParameterList& l, CISMemoryFile& f) {
          return l.Save(&f, 0, nullptr, nullptr);
        });
  }
  kv::CIDataSource source;
  if (source.Load(buf, offset, nullptr)) {
    auto clone = source.Clone();
    const auto saved =
        fz::Saved([&](CISMemoryFile& f) { return source.Save(&f, 0, nullptr, nullptr); });
    fz::CheckRoundTrip(
        "data source", saved, [] { return std::make_unique<kv::CIDataSource>(); },
        [](kv::CIDataSource& s, const RecordBuffer& b) { return s.Load(b, 0, nullptr); },
        [](const kv::CIDataSource& s, CISMemoryFile& f) {
          return s.Save(&f, 0, nullptr, nullptr);
        });
  }
  kv::CISObject object;
  if (object.Load(buf, offset, nullptr)) {
    object.FindParameterById(1);
    const auto saved =
        fz::Saved([&](CISMemoryFile& f) { return object.Save(&f, 0, nullptr, nullptr); });
    fz::CheckRoundTrip(
        "record header", saved, [] { return std::make_unique<kv::CISObject>(); },
        [](kv::CISObject& o, const RecordBuffer& b) { return o.Load(b, 0, nullptr); },
        [](const kv::CISObject& o, CISMemoryFile& f) { return o.Save(&f, 0, nullptr, nullptr); });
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
