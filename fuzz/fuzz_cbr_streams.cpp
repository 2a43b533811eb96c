// File-type modules of one family over arbitrary bytes: gz bz2 xz zst tar.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"gz", "bz2", "xz", "zst", "tar"}, data, size);
  return 0;
}
