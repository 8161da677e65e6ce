#include <cstdio>
#include <string>

#include "app/CKestravaApp.h"

int main() {
  kv::CKestravaApp app([](const std::string& message) {
    std::fprintf(stderr, "Kestrava: %s\n", message.c_str());
  });
  return app.InitInstance();
}
