// File-type modules of one family over arbitrary bytes: zip rar arj lzh.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"zip", "rar", "arj", "lzh"}, data, size);
  return 0;
}
