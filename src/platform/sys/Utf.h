// UTF-16 <-> UTF-8. Records keep text as UTF-16; the file system, fontconfig
// and the terminal take UTF-8. Unpaired surrogates and broken UTF-8 become
// U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace kv {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace kv
