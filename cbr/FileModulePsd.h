#pragma once
// Layered pictures in the 8BPS format (PSD and its large-document form PSB).
#include "cbr/FileModule.h"

namespace cbr {

class FileModulePsd : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
