#include "platform/window/WebAddress.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <utility>

#include "platform/sys/Utf.h"

namespace kv {
namespace {

bool OpenWithDesktop(const std::string& address) { return SDL_OpenURL(address.c_str()) == 0; }

WebAddressOpener& CurrentOpener() {
  static WebAddressOpener opener;
  return opener;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsAllowedWebAddress(std::string_view address) {
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' ||
        c == '`')
      return false;
  }
  for (const std::string_view scheme :
       {std::string_view("http://"), std::string_view("https://")}) {
    if (StartsWithNoCase(address, scheme)) {
      const std::string_view rest = address.substr(scheme.size());
      return !rest.empty() && rest.front() != '/';  // a host must follow
    }
  }
  if (StartsWithNoCase(address, "mailto:")) return address.size() > 7;
  return false;
}

bool OpenWebAddress(std::string_view address) {
  if (!IsAllowedWebAddress(address)) return false;
  const WebAddressOpener& opener = CurrentOpener();
  const std::string text(address);
  return opener ? opener(text) : OpenWithDesktop(text);
}

bool OpenWebAddress(std::u16string_view address) {
  for (const char16_t c : address) {
    if (c >= 0x80) return false;  // see IsAllowedWebAddress
  }
  return OpenWebAddress(Utf16ToUtf8(address));
}

WebAddressOpener SetWebAddressOpener(WebAddressOpener opener) {
  return std::exchange(CurrentOpener(), std::move(opener));
}

}  // namespace kv
