#pragma once
// ELF programs, shared libraries and object files.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleElf : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
