/*
 * Copies the name into a zeroed 16-byte buffer first, because pthread_setname_np refuses longer
 * names outright.
 */
#include "platform/sys/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace kv {

void SetThreadName(const char* name) {
  if (name == nullptr) return;
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof shortName - 1);
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace kv
