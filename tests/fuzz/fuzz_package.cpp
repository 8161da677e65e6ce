// Loads arbitrary bytes as a package: every record loader that reads package
// bytes is tried at offset 0 and at the offsets the bytes themselves name,
// then the inspector walks the tree. Nothing may read outside the buffer,
// crash or run away.
#include <cstddef>
#include <cstdint>

#include "model/CIDataSource.h"
#include "model/CISParameterList.h"
#include "model/RecordBuffer.h"
#include "tools/Inspector.h"

namespace {

void LoadAt(const kv::RecordBuffer& buf, int32_t offset) {
  kv::CISParameterList list;
  list.Load(buf, offset, nullptr);
  kv::CISParameter parameter;
  parameter.Load(buf, offset, nullptr);
  kv::CIDataSource source;
  source.Load(buf, offset, nullptr);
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
