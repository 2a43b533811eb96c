#pragma once
// FLAC audio: metadata blocks, then frames walked to the last one.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleFlac : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
