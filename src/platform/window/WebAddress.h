// Opening web addresses from the skin (an action that names an address).
//
// The package is untrusted input, so an address is opened only when it is a
// plain http, https or mailto address: the scheme compared without regard to
// case, something after it (a host after "//" for http and https), and only
// printable ASCII without blanks, quotes, angle brackets or backslashes
// (other characters belong percent-encoded in an address). Everything
// else is refused and nothing is started.
//
// Addresses open through the desktop's URL handler (SDL_OpenURL, which runs
// the handler without a shell). Tests put a recording opener in its place
// with SetWebAddressOpener so that no browser is ever started.
//
// Threads: OpenWebAddress from the main thread; the opener is swapped while
// no address is being opened.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kv {

// True for an address that OpenWebAddress would hand to the opener.
bool IsAllowedWebAddress(std::string_view address);

// Opens an allowed address with the current opener; false when the address
// is refused or the opener fails.
bool OpenWebAddress(std::string_view address);
bool OpenWebAddress(std::u16string_view address);  // UTF-16 (as stored); bad text is refused

// The function that opens an allowed address (true: opened).
using WebAddressOpener = std::function<bool(const std::string& address)>;
// Puts `opener` in place (empty: the desktop's handler again); returns the
// previous one.
WebAddressOpener SetWebAddressOpener(WebAddressOpener opener);

}  // namespace kv
