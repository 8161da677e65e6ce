// Whole-buffer readers: a disk file read at once, and resources that the build
// embedded in the program itself.
#pragma once

#include <cstdint>
#include <memory>

namespace kv {

// Reads the whole file at `path` (UTF-16, relative to the current directory).
// Null for a null path, a missing or unreadable file, an empty file or a short
// read; `size` (when given) is 0 then, else the byte count.
std::unique_ptr<uint8_t[]> ReadWholeFile(const char16_t* path, int32_t* size);

// The bytes of the embedded resource of that type and integer id, or null.
// The memory belongs to the program: callers must not free or change it.
const uint8_t* LoadResourceData(const char16_t* type, int32_t id, int32_t* size);

// Called by the code that the build generates for each embedded resource.
struct ResourceRegistration {
  ResourceRegistration(const char16_t* type, int32_t id, const uint8_t* data, int32_t size);
};

}  // namespace kv
