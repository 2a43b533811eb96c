#include <cstdio>
#include <cstring>

#include "main/DebugLog.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tvx (Tolvex) %s\n", TOLVEX_REVISION);
      return 0;
    }
  }
  std::fprintf(stderr, "usage: tvx [GLOBAL OPTIONS] COMMAND [ARGS]\n");
  return 2;
}
