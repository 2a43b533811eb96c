#pragma once
// Delivers a whole stream of the current file to a sink, one compression
// unit at a time through one buffer, whatever the file's size. Sectors that
// cannot be read arrive as the unreadable fill; the sparse runs of the
// runlist arrive as holes, never read and never made of zeros here.
#include <cstdint>
#include <vector>

#include "ntfs/NtfsFileParser.h"
#include "ondisk/ntfs/RunlistReader.h"

namespace tree {
class Recoverer;
}

namespace ntfs {

class BaseDataReader {
 public:
  explicit BaseDataReader(NtfsFileParser& parser);
  virtual ~BaseDataReader() = default;
  BaseDataReader(const BaseDataReader&) = delete;
  BaseDataReader& operator=(const BaseDataReader&) = delete;

  // True only when every sector was read.
  bool readStream(const StreamDescriptor& stream);

 protected:
  virtual void write(const uint8_t* bytes, uint32_t length) = 0;
  // `length` bytes of zeros the volume does not store.
  virtual void hole(uint64_t length) = 0;

 private:
  NtfsFileParser& parser_;
  RunlistReader reader_;
  uint64_t sectorSize_;
  uint64_t unitSectors_;
  std::vector<uint8_t> unit_;
};

// Into memory the caller sized for the whole stream.
class BufferDataReader : public BaseDataReader {
 public:
  BufferDataReader(NtfsFileParser& parser, uint8_t* out) : BaseDataReader(parser), out_(out) {}

 protected:
  void write(const uint8_t* bytes, uint32_t length) override;
  void hole(uint64_t length) override;

 private:
  uint8_t* out_;
};

// Into the recoverer attached before each file.
class RecovererDataReader : public BaseDataReader {
 public:
  using BaseDataReader::BaseDataReader;
  void setRecoverer(tree::Recoverer* recoverer) { recoverer_ = recoverer; }

 protected:
  void write(const uint8_t* bytes, uint32_t length) override;
  void hole(uint64_t length) override;

 private:
  tree::Recoverer* recoverer_ = nullptr;
};

}  // namespace ntfs
