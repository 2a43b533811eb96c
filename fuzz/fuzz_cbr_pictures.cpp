// File-type modules of one family over arbitrary bytes: jpeg png gif bmp wmf x3f raf dbx psd.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"jpeg", "png", "gif", "bmp", "wmf", "x3f", "raf", "dbx", "psd"}, data, size);
  return 0;
}
