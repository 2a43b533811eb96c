/*
 * Declares the 7-Zip FileModule, which overrides check for a byte prefix and analyze for a reader.
 */
#pragma once
// 7-Zip archives.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleSevenZip : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
