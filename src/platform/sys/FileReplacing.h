// Writing a file so that it is either replaced whole or left alone: the
// bytes go to a new temporary file in the folder of the target, are flushed
// to the disk, and the temporary file is then renamed over the target. A
// reader of the target sees the old file or the whole new one, never a part.
//
//   std::string why;
//   if (!WriteFileReplacing("out/imedia.zip", bytes.data(), bytes.size(), &why)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

// False, with no temporary file left behind and the target as it was, when
// the temporary file cannot be made, written, flushed or closed, when
// `check` (when given) refuses the written temporary file (it receives its
// path), or when the rename fails; `why` (when given) then says what. The new
// file gets the permissions of a newly created file.
bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size, std::string* why,
                        const std::function<bool(const std::string& written)>& check = {});

}  // namespace kv
