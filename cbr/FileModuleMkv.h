#pragma once
// Matroska and WebM files: EBML elements, measured by their Segment.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleMkv : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
