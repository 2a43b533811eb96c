#pragma once
// Block devices (disks, partitions, floppies) and regular files opened as
// devices: a reader with a 256-sector window cache and a sector-aligned writer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "storage/Reader.h"

namespace dt {

class ReaderDevice : public Reader, public Writer {
 public:
  // Sectors per transfer: small sequential reads become few large device reads.
  static constexpr uint64_t kWindowSectors = 256;

  enum Kind { kKindUnknown = 0, kKindDisk = 1, kKindPartition = 2 };

  // sysClassBlock is where "<name>/partition" tells a partition from a whole disk.
  explicit ReaderDevice(std::string sysClassBlock = "/sys/class/block");
  ReaderDevice(const ReaderDevice&) = delete;
  ReaderDevice& operator=(const ReaderDevice&) = delete;
  ~ReaderDevice() override;

  // Read-only: O_RDONLY. For writing: O_RDWR | O_EXCL, which the kernel refuses
  // (EBUSY) while the device or one of its partitions is mounted or held.
  bool open(const std::string& path, bool readOnly);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  // Offset and length must be whole sectors, at most one window long.
  bool write(uint64_t offset, const void* data, uint64_t length) override;
  bool sync() override;

  const std::string& path() const { return path_; }
  Kind kind() const { return kind_; }
  uint64_t sectorSize() const { return sectorSize_; }
  uint64_t bufferSize() const { return sectorSize_ * kWindowSectors; }
  // The device bytes the cache holds: [windowStart, windowStart + windowLength).
  uint64_t windowStart() const { return windowStart_; }
  uint64_t windowLength() const { return windowLength_; }

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

  bool fillWindow(uint64_t offset);
  bool transfer(uint64_t start, uint8_t* into, uint64_t length);
  uint64_t copyFromWindow(uint64_t offset, uint8_t* out, uint64_t length) const;
  Kind kindOf(int fd) const;
  void close();

  std::string sysClassBlock_;
  int fd_ = -1;
  std::string path_;
  Kind kind_ = kKindUnknown;
  uint64_t sectorSize_ = 0;
  Buffer buffer_;
  uint64_t windowStart_ = 0;
  uint64_t windowLength_ = 0;
};

// Size in bytes and logical sector size of an open block device (BLKGETSIZE64,
// BLKSSZGET) or regular file (its length and 512). False, with "Utils(..)" in
// the log, when either is 0 or the size is not a whole number of sectors.
bool diskSize(int fd, uint64_t& size, uint64_t& sectorSize);

}  // namespace dt
