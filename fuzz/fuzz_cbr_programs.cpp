// File-type modules of one family over arbitrary bytes: ELF and PE programs.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"elf", "exe"}, data, size);
  return 0;
}
