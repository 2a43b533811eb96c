#pragma once
// MPEG program and video streams.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleMpeg : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
