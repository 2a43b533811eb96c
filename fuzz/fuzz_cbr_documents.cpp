// File-type modules of one family over arbitrary bytes: ole text.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"ole", "text"}, data, size);
  return 0;
}
