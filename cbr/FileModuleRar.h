#pragma once
// RAR archives (1.5 to 4.x).
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleRar : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
