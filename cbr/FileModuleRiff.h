#pragma once
// RIFF containers: AVI, WAVE, MIDI, animated cursors.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleRiff : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
