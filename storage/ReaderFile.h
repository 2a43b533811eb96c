#pragma once
// Plain image files: a reader for Sources and a writer for image Destinations.
#include <string>

#include "storage/Reader.h"

namespace dt {

class ReaderFile : public Reader {
 public:
  ReaderFile() = default;
  ReaderFile(const ReaderFile&) = delete;
  ReaderFile& operator=(const ReaderFile&) = delete;
  ~ReaderFile() override;

  // Read-only; a previous file stays open when the new one cannot be opened.
  bool open(const std::string& path);
  // No bounds check against size(): a read past the end fails as a short read.
  bool read(uint64_t offset, void* buffer, uint64_t length) override;

 private:
  int fd_ = -1;
};

class WriterFile : public Writer {
 public:
  WriterFile() = default;
  WriterFile(const WriterFile&) = delete;
  WriterFile& operator=(const WriterFile&) = delete;
  ~WriterFile() override;

  // Creates a missing file (0644) and never truncates, so writes update an image in place.
  bool open(const std::string& path);
  bool write(uint64_t offset, const void* data, uint64_t length) override;
  bool sync() override;

 private:
  int fd_ = -1;
};

// Transfers exactly length bytes at offset, resuming after partial transfers and
// signals; returns the byte count moved (less than length on error or end of file).
uint64_t preadFull(int fd, uint64_t offset, void* buffer, uint64_t length);
uint64_t pwriteFull(int fd, uint64_t offset, const void* data, uint64_t length);
// strerror(errno) of the last failed call.
std::string lastErrorText();

}  // namespace dt
