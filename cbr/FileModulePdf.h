#pragma once
// PDF documents, with the updates appended to them.
#include "cbr/FileModule.h"

namespace cbr {

class FileModulePdf : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
