// File-type modules of one family over arbitrary bytes: zip rar arj lzh 7z.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"zip", "rar", "arj", "lzh", "7z"}, data, size);
  return 0;
}
