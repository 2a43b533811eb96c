#pragma once
// Ogg streams (Vorbis, Opus, Theora, FLAC in Ogg): the chain of pages up to
// the last page of every stream in the file.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleOgg : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
