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

using kv::RecordBuffer;
namespace fz = kv::fuzz;

void LoadAt(const RecordBuffer& buf, int32_t offset) {
  kv::CISParameterList list;
  if (list.Load(buf, offset, nullptr)) {
    kv::CISParameterList copy;
    copy.CopyFrom(&list);
    fz::RoundTrip("parameter list", list);
  }
  kv::CIDataSource source;
  if (source.Load(buf, offset, nullptr)) {
    auto clone = source.Clone();
    fz::RoundTrip("data source", source);
  }
  kv::CISObject object;
  if (object.Load(buf, offset, nullptr)) {
    object.FindParameterById(1);
    fz::RoundTrip("record header", object);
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
