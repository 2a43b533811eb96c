#pragma once
// MPEG transport streams with 192-byte packets (camcorder .MTS/.M2TS).
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleMts : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
