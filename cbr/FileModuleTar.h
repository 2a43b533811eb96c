#pragma once
// tar archives: POSIX ustar and the older GNU form.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleTar : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
