/*
 * Opens a block device or regular file and serves reads through a page-aligned window of
 * kWindowSectors sectors. A read first copies what the window already holds. It then sends whole,
 * sector-aligned windows straight to the caller and otherwise refills the window from the sector
 * holding the offset. open checks everything before replacing any state, so a failed open leaves
 * the previous device usable. write reuses the same buffer and so invalidates the window.
 */
#include "storage/linux/ReaderDevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include "main/DebugLog.h"
#include "storage/ReaderFile.h"
#include "storage/Sector.h"
#include "storage/ReaderRange.h"

namespace dt {

namespace {
constexpr size_t kPageAlignment = 4096;
}  // namespace

bool diskSize(int fd, uint64_t& size, uint64_t& sectorSize) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    DebugLog() << "Utils(31): " << lastErrorText() << "\n";
    return false;
  }
  if (S_ISBLK(info.st_mode)) {
    int logical = 0;
    if (::ioctl(fd, BLKSSZGET, &logical) != 0) {
      DebugLog() << "Utils(31): " << lastErrorText() << "\n";
      return false;
    }
    // A zero or negative answer becomes 0, which the final check below refuses.
    sectorSize = logical > 0 ? static_cast<uint64_t>(logical) : 0;
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
      DebugLog() << "Utils(48): " << lastErrorText() << "\n";
      return false;
    }
  } else if (S_ISREG(info.st_mode)) {
    sectorSize = kSectorSize;
    size = static_cast<uint64_t>(info.st_size);
  } else {
    // Set so that lastErrorText names the reason for a FIFO, socket or character device.
    errno = ENOTBLK;
    DebugLog() << "Utils(31): " << lastErrorText() << "\n";
    return false;
  }
  if (size == 0 || sectorSize == 0 || size % sectorSize != 0) {
    DebugLog() << "Utils(71): " << size << " " << sectorSize << "\n";
    return false;
  }
  return true;
}

ReaderDevice::ReaderDevice(std::string sysClassBlock) : sysClassBlock_(std::move(sysClassBlock)) {}

ReaderDevice::~ReaderDevice() { close(); }

void ReaderDevice::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ReaderDevice::Kind ReaderDevice::kindOf(int fd) const {
  struct stat info {};
  bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISBLK(info.st_mode)) {
    if (known) errno = ENOTBLK;
    DebugLog() << "ReaderDevice(101): " << path_ << " " << lastErrorText() << "\n";
    return kKindUnknown;
  }
  // The kernel name (sda1 for /dev/disk/by-id/...-part1) keys the sysfs entries.
  std::string name = path_;
  if (char* resolved = ::realpath(path_.c_str(), nullptr)) {
    name = resolved;
    std::free(resolved);
  }
  // With no "/" in the name, rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  name = name.substr(name.rfind('/') + 1);
  std::string partition = "0";
  std::ifstream in(sysClassBlock_ + "/" + name + "/partition");
  if (in) std::getline(in, partition);
  DebugLog() << "ReaderDevice(105): DeviceNumber: " << major(info.st_rdev) << ":" << minor(info.st_rdev)
             << "\n  PartitionNumber: " << partition << "\n";
  // The stream state after getline decides the kind, so a partition file that opens but yields no
  // line is reported as a disk.
  return in ? kKindPartition : kKindDisk;
}

bool ReaderDevice::open(const std::string& path, bool readOnly) {
  // O_NONBLOCK: a FIFO given by mistake must not block the open; diskSize
  // then refuses everything but files and block devices.
  int flags = (readOnly ? O_RDONLY | O_CLOEXEC : O_RDWR | O_EXCL | O_CLOEXEC) | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    DebugLog() << "ReaderDevice(71): " << path << " " << lastErrorText() << "\n";
    return false;
  }
  uint64_t size = 0;
  uint64_t sectorSize = 0;
  // The first bound keeps sectorSize * kWindowSectors from overflowing size_t. Clearing O_NONBLOCK
  // makes the later preads and pwrites blocking.
  if (!diskSize(fd, size, sectorSize) || sectorSize > SIZE_MAX / kWindowSectors ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    DebugLog() << "ReaderDevice(77): " << path << "\n";
    ::close(fd);
    return false;
  }
  void* memory = nullptr;
  // One window's buffer, e.g. 512 * 256 = 131072 bytes.
  if (::posix_memalign(&memory, kPageAlignment, sectorSize * kWindowSectors) != 0) {
    DebugLog() << "ReaderDevice(85)\n";
    ::close(fd);
    return false;
  }
  // The old descriptor and buffer are released only now, after every check on the new one has
  // passed.
  close();
  fd_ = fd;
  path_ = path;
  buffer_.reset(static_cast<uint8_t*>(memory));
  sectorSize_ = sectorSize;
  setSize(size);
  // An empty window means nothing from the previous device can be served from the cache.
  windowStart_ = 0;
  windowLength_ = 0;
  kind_ = kindOf(fd_);
  return true;
}

uint64_t ReaderDevice::copyFromWindow(uint64_t offset, uint8_t* out, uint64_t length) const {
  // Returns 0 when the window is empty or does not hold offset, so callers know to refill it.
  if (windowLength_ == 0 || offset < windowStart_ || offset >= windowStart_ + windowLength_) return 0;
  uint64_t at = offset - windowStart_;
  uint64_t count = std::min(length, windowLength_ - at);
  std::memcpy(out, buffer_.get() + at, count);
  return count;
}

bool ReaderDevice::transfer(uint64_t start, uint8_t* into, uint64_t length) {
  uint64_t got = preadFull(fd_, start, into, length);
  if (got == length) return true;
  DebugLog() << "ReaderDevice(312): " << start << " " << length << " " << got << " " << lastErrorText() << "\n";
  DebugLog() << "ReaderDevice(275): " << start << " " << length << "\n";
  return false;
}

bool ReaderDevice::fillWindow(uint64_t offset) {
  // Rounds down to a sector boundary: with 512-byte sectors, offset 1000 starts the window at 512.
  // Near the end of the device the window is shorter than bufferSize.
  uint64_t start = offset - offset % sectorSize_;
  if (start >= size()) {
    DebugLog() << "ReaderDevice(268): " << start << " " << size() << "\n";
    return false;
  }
  uint64_t length = std::min(bufferSize(), size() - start);
  // Cleared first so that a failed transfer leaves no half-filled buffer counted as valid.
  windowLength_ = 0;
  if (!transfer(start, buffer_.get(), length)) return false;
  windowStart_ = start;
  windowLength_ = length;
  return true;
}

bool ReaderDevice::read(uint64_t offset, void* buffer, uint64_t length) {
  if (fd_ < 0) {
    DebugLog() << "ReaderDevice(196): " << offset << "\n";
    return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  // A partial hit is served from the cache before any device access.
  uint64_t copied = copyFromWindow(offset, out, length);
  offset += copied;
  out += copied;
  length -= copied;
  while (length > 0) {
    // A whole window's worth starting on a sector goes straight into the caller's
    // buffer: the device transfer is the same, the copy through the cache is not.
    if (length >= bufferSize() && offset % sectorSize_ == 0 && size() >= bufferSize() &&
        offset <= size() - bufferSize()) {
      if (!transfer(offset, out, bufferSize())) {
        DebugLog() << "ReaderDevice(196): " << offset << "\n";
        return false;
      }
      offset += bufferSize();
      out += bufferSize();
      length -= bufferSize();
      continue;
    }
    if (!fillWindow(offset)) {
      DebugLog() << "ReaderDevice(196): " << offset << "\n";
      return false;
    }
    copied = copyFromWindow(offset, out, length);
    // Guards against looping forever if the fresh window still does not reach offset.
    if (copied == 0) {
      DebugLog() << "ReaderDevice(201): " << offset << " " << length << "\n";
      return false;
    }
    offset += copied;
    out += copied;
    length -= copied;
  }
  return true;
}

bool ReaderDevice::write(uint64_t offset, const void* data, uint64_t length) {
  if (fd_ < 0 || sectorSize_ == 0 || offset % sectorSize_ != 0 || length % sectorSize_ != 0 ||
      length > bufferSize()) {
    DebugLog() << "ReaderDevice(219): " << offset << " " << length << " " << sectorSize_ << " " << bufferSize()
               << "\n";
    return false;
  }
  // The caller's data is copied into the aligned buffer, which overwrites the cached window, hence
  // the reset below.
  std::memcpy(buffer_.get(), data, length);
  windowLength_ = 0;
  // offset + length must fit the signed file offset that pwrite takes.
  if (offset > static_cast<uint64_t>(LLONG_MAX) - length) {
    DebugLog() << "ReaderDevice(227): " << offset << "\n";
    return false;
  }
  uint64_t put = pwriteFull(fd_, offset, buffer_.get(), length);
  if (put != length) {
    DebugLog() << "ReaderDevice(235): " << offset << " " << length << " " << put << " " << lastErrorText() << "\n";
    return false;
  }
  return true;
}

bool ReaderDevice::sync() {
  // Fails also when no device is open.
  if (fd_ >= 0 && ::fdatasync(fd_) == 0) return true;
  DebugLog() << "ReaderDevice(240): " << path_ << " " << lastErrorText() << "\n";
  return false;
}

}  // namespace dt
