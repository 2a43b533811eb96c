#pragma once
// ZIP and ZIP64 archives, and the documents, e-books and programs that are
// ZIP archives underneath, typed by their entries and named by their titles.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleZip : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
