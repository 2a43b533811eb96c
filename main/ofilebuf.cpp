/*
 * A stream buffer that gathers bytes in a 64 KiB vector and passes them to a descriptor when the
 * vector fills, on sync(), or on close(). Every write goes through writeDescriptor. Any failed
 * write or close sets good_ to false, and only open() sets it back.
 */
#include "main/ofilebuf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "main/DebugLog.h"

ofilebuf::ofilebuf() : buffer_(kBufferSize) {}

ofilebuf::~ofilebuf() { close(); }

bool ofilebuf::open(const std::string& path) {
  close();
  good_ = true;
  // O_CLOEXEC keeps the descriptor out of any program this process starts later.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const int error = errno;
    DebugLog() << "filebuf(27): " << path << ' ' << std::strerror(error) << '\n';
    return false;
  }
  return true;
}

bool ofilebuf::close() {
  if (fd_ < 0) return good_;
  flushBuffer();
  if (::close(fd_) != 0) good_ = false;
  fd_ = -1;
  return good_;
}

void ofilebuf::flushBuffer() {
  if (count_ > 0 && fd_ >= 0) {
    size_t done = 0;
    // A regular file takes the whole buffer in one call; a short write (disk
    // full, pipe) is continued so that no bytes vanish while success is reported.
    while (done < count_) {
      const ssize_t put = writeDescriptor(fd_, buffer_.data() + done, count_ - done);
      // An interrupted call wrote nothing and is repeated.
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // A write that accepts no bytes is logged as a full disk.
        const int error = put == 0 ? ENOSPC : errno;
        DebugLog() << "filebuf(69): " << std::strerror(error) << '\n';
        good_ = false;
        break;
      }
      done += static_cast<size_t>(put);
    }
  }
  // The buffer is emptied even after a failure, so unwritten bytes are dropped rather than sent
  // again; good_ records the loss.
  count_ = 0;
}

std::streamsize ofilebuf::xsputn(const char* bytes, std::streamsize n) {
  std::streamsize left = n;
  while (left > 0) {
    // For example, with 65000 bytes held and n = 1000, 536 bytes fill the buffer and are flushed,
    // then 464 are kept. n is returned even when a flush failed.
    const size_t piece = std::min(static_cast<size_t>(left), kBufferSize - count_);
    std::memcpy(buffer_.data() + count_, bytes, piece);
    count_ += piece;
    bytes += piece;
    left -= static_cast<std::streamsize>(piece);
    if (count_ == kBufferSize) flushBuffer();
  }
  return n;
}

ofilebuf::int_type ofilebuf::overflow(int_type character) {
  // EOF is not a character, so nothing is stored.
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  buffer_[count_++] = traits_type::to_char_type(character);
  if (count_ == kBufferSize) flushBuffer();
  return character;
}

int ofilebuf::sync() {
  flushBuffer();
  return good_ ? 0 : -1;
}

ssize_t ofilebuf::writeDescriptor(int fd, const char* bytes, size_t n) { return ::write(fd, bytes, n); }
