// Every file-type module over the same arbitrary bytes.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"arj", "asf", "bmp", "crw", "dbx", "gif", "jpeg", "lzh", "mov", "mp3", "mpeg", "mts",
                "mxf", "ole", "png", "rar", "raf", "riff", "text", "tiff", "wmf", "x3f", "zip"},
               data, size);
  return 0;
}
