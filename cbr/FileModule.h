#pragma once
// One family of file formats, asked twice by the content scanner: cheaply
// whether a sector can start such a file, then to walk the candidate and
// measure it. Modules keep no state between calls, so one instance serves
// every registry name of its family.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cbr/FoundFile.h"
#include "storage/Reader.h"

namespace cbr {

class FileModule {
 public:
  // data: the sector under test; length: bytes available from there (at least 512).
  // Must not look beyond length bytes.
  virtual bool check(const uint8_t* data, size_t length) = 0;
  // reader: offset 0 is the candidate's first byte, size the room left for it.
  // On success the module has reset file and set its size and attributes.
  // Bad data gives false, never an exception; InterruptedException passes through.
  virtual bool analyze(dt::Reader& reader, FoundFile& file) = 0;
  virtual ~FileModule() = default;
};

using FileModulePtr = std::shared_ptr<FileModule>;

}  // namespace cbr
