#pragma once
// Buffered output over an operating-system file descriptor, for reports and
// file lists: few large writes, and a failure is logged instead of thrown.
#include <sys/types.h>

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

class ofilebuf : public std::streambuf {
 public:
  static constexpr size_t kBufferSize = 65536;

  ofilebuf();
  ~ofilebuf() override;
  ofilebuf(const ofilebuf&) = delete;
  ofilebuf& operator=(const ofilebuf&) = delete;

  // Closes (and flushes) what is open, then creates or truncates path (0644).
  bool open(const std::string& path);
  // Flushes and closes; false when any write since open() or the close itself failed.
  bool close();
  bool isOpen() const { return fd_ >= 0; }
  void flushBuffer();
  size_t buffered() const { return count_; }
  // True while every write since open() reached the file whole.
  bool good() const { return good_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize n) override;
  int_type overflow(int_type character) override;
  int sync() override;
  // The one place that talks to the descriptor; tests count calls through it.
  virtual ssize_t writeDescriptor(int fd, const char* bytes, size_t n);

 private:
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t count_ = 0;
  bool good_ = true;
};
