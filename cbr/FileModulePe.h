#pragma once
// Programs, libraries and drivers in the portable executable form: an MS-DOS
// stub whose header points at the "PE" header.
#include "cbr/FileModule.h"

namespace cbr {

class FileModulePe : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
