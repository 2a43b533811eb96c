/*
 * Reads regular files and block devices, and writes image files, by offset through preadFull and
 * pwriteFull, which keep going until the whole length has moved. ReaderFile takes its size from
 * the end offset it finds at open. Each class owns one descriptor, which is closed when it is
 * replaced or destroyed. Every failure logs one DebugLog line and returns false.
 */
#include "storage/ReaderFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "main/DebugLog.h"

namespace dt {

namespace {
// Offsets above this cannot be expressed as off_t; pread would refuse them anyway.
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
// One kernel transfer never moves more than this; larger requests are split.
constexpr uint64_t kMaxChunk = 1u << 30;
}  // namespace

// Call this before any other call can change errno.
std::string lastErrorText() { return std::strerror(errno); }

uint64_t preadFull(int fd, uint64_t offset, void* buffer, uint64_t length) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < length) {
    // Requests are cut at 1 GiB, so a 3 GiB read takes at least three calls.
    uint64_t chunk = std::min(length - done, kMaxChunk);
    ssize_t n = ::pread(fd, out + done, chunk, static_cast<off_t>(offset + done));
    // An interrupted call moved nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // At end of file errno is cleared, so the log does not name a stale cause.
      if (n == 0) errno = 0;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  return done;
}

uint64_t pwriteFull(int fd, uint64_t offset, const void* data, uint64_t length) {
  const auto* in = static_cast<const uint8_t*>(data);
  uint64_t done = 0;
  while (done < length) {
    uint64_t chunk = std::min(length - done, kMaxChunk);
    ssize_t n = ::pwrite(fd, in + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that moves nothing is reported as out of space, so the log has a cause.
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  return done;
}

ReaderFile::~ReaderFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReaderFile::open(const std::string& path) {
  // A FIFO would block the open until a writer came; O_NONBLOCK lets it
  // return, and only files and block devices are read at all.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    DebugLog() << "ReaderFile(31): " << path << " " << lastErrorText() << "\n";
    return false;
  }
  struct stat info {};
  // Once the type is known, blocking mode is restored so that reads wait for the device.
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    DebugLog() << "ReaderFile(33): " << path << " is no file or block device\n";
    ::close(fd);
    return false;
  }
  // The end offset gives the size of a block device as well as of a file.
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    DebugLog() << "ReaderFile(36): " << path << " " << lastErrorText() << "\n";
    ::close(fd);
    return false;
  }
  // The previous descriptor is closed only after the new file has passed every check.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  setSize(static_cast<uint64_t>(end));
  return true;
}

bool ReaderFile::read(uint64_t offset, void* buffer, uint64_t length) {
  // offset + length must stay within off_t, and the check uses subtraction so that it cannot
  // overflow.
  if (fd_ < 0 || offset > kMaxOffset || length > kMaxOffset - offset) {
    DebugLog() << "ReaderFile(49): " << offset << "\n";
    return false;
  }
  uint64_t got = preadFull(fd_, offset, buffer, length);
  if (got != length) {
    DebugLog() << "ReaderFile(54): " << offset << " " << length << " " << got << " " << lastErrorText() << "\n";
    return false;
  }
  return true;
}

WriterFile::~WriterFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool WriterFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    DebugLog() << "WriterFile(30): " << path << " " << lastErrorText() << "\n";
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

bool WriterFile::write(uint64_t offset, const void* data, uint64_t length) {
  if (fd_ < 0 || offset > kMaxOffset || length > kMaxOffset - offset) {
    DebugLog() << "WriterFile(42): " << offset << "\n";
    return false;
  }
  uint64_t put = pwriteFull(fd_, offset, data, length);
  if (put != length) {
    DebugLog() << "WriterFile(47): " << offset << " " << length << " " << put << " " << lastErrorText() << "\n";
    return false;
  }
  return true;
}

}  // namespace dt
