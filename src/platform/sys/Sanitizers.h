// Which sanitizer this translation unit is built with, for the few places
// that must talk to one (gcc and clang spell it differently).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LEAK_CHECKED 1
#endif
#endif
