#pragma once
// MPEG audio layer III streams with their ID3 tags.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleMp3 : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
