#pragma once
// JPEG images, and MPO files (several JPEG images one after another, listed
// in a Multi-Picture Format block of the first image's APP2 segment).
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleJpeg : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
