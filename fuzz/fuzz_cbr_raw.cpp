// File-type modules of one family over arbitrary bytes: tiff crw.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"tiff", "crw"}, data, size);
  return 0;
}
