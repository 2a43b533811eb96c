#pragma once
// gzip streams, one member or several written one after the other.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleGzip : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
