#pragma once
// ASF containers: Windows Media audio and video.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleAsf : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
