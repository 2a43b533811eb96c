// File-type modules of one family over arbitrary bytes: ole text pdf sqlite plaintext.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"ole", "text", "pdf", "sqlite", "plaintext"}, data, size);
  return 0;
}
