// File-type modules of one family over arbitrary bytes: mp3 mpeg mts mxf mov riff asf mkv flac ogg.
#include "CbrModules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzcbr::run({"mp3", "mpeg", "mts", "mxf", "mov", "riff", "asf", "mkv", "flac", "ogg"}, data, size);
  return 0;
}
