#pragma once
// zstd frames and the skippable frames between them.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleZstd : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
