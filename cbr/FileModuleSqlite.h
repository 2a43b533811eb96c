/*
 * Declares the SQLite module: check matches the header string, and analyze sizes the database from
 * its page count.
 */
#pragma once
// SQLite databases.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleSqlite : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
