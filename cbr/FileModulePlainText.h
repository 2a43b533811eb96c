#pragma once
// Plain text of any kind that no other module claims: notes, tables, mail,
// scripts and sources, ended by the first byte that is no text.
#include "cbr/FileModule.h"

namespace cbr {

class FileModulePlainText : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
