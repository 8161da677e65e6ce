// Writes the built-in legacy skin to the file named on the command line.
#include <cstdio>

#include "authoring/skinart/LegacySkinWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> skin = kv::skinart::WriteSimpleSkin();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(skin.data(), 1, skin.size(), out) == skin.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
