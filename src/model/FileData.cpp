/*
 * Reads a disk file into a new buffer, and finds embedded resources in a table that
 * ResourceRegistration objects fill.
 */
#include "model/FileData.h"

#include <new>
#include <string_view>
#include <vector>

#include "model/CISIOFile.h"

namespace kv {

std::unique_ptr<uint8_t[]> ReadWholeFile(const char16_t* path, int32_t* size) {
  if (size) *size = 0;
  if (!path) return nullptr;
  CISIOFile file;
  if (!file.Open(path, u"rb")) return nullptr;
  const int32_t n = file.GetSize();
  if (n <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
  if (!buffer) return nullptr;
  // The file is asked for one item of n bytes, so 1 means that all of it arrived.
  if (file.Read(buffer.get(), n, 1) != 1) return nullptr;  // short read: no half-filled buffer
  if (size) *size = n;
  return buffer;
}

namespace {

struct Resource {
  std::u16string_view type;
  int32_t id;
  const uint8_t* data;
  int32_t size;
};

std::vector<Resource>& Registry() {
  // Being local to the function, the table is built on first use, so registrations from static
  // constructors work in any order.
  static std::vector<Resource> resources;
  return resources;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const char16_t* type, int32_t id, const uint8_t* data,
                                           int32_t size) {
  // Only pointers are kept: the type text and the data must outlive the table.
  Registry().push_back({type, id, data, size});
}

const uint8_t* LoadResourceData(const char16_t* type, int32_t id, int32_t* size) {
  if (size) *size = 0;
  if (!type) return nullptr;
  // With duplicates, the one registered first wins.
  for (const Resource& r : Registry()) {
    if (r.type == type && r.id == id) {
      if (size) *size = r.size;
      return r.data;
    }
  }
  return nullptr;
}

}  // namespace kv
