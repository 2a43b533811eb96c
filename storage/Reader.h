#pragma once
// Random-access byte readers and writers. Everything read from a Source and
// everything written to an image goes through these; they never throw.
#include <cstdint>
#include <memory>

namespace dt {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads exactly length bytes at offset; false (and one debug line) otherwise.
  virtual bool read(uint64_t offset, void* buffer, uint64_t length) = 0;
  uint64_t size() const { return size_; }
  void setSize(uint64_t bytes) { size_ = bytes; }

 private:
  uint64_t size_ = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual bool write(uint64_t offset, const void* data, uint64_t length) = 0;
  // Makes what was written durable; false (and one debug line) when the system
  // reports that some of it never reached the medium. Writers held in memory
  // have nothing to do.
  virtual bool sync() { return true; }
};

using ReaderPtr = std::shared_ptr<Reader>;
using WriterPtr = std::shared_ptr<Writer>;

}  // namespace dt
