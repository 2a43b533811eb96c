#pragma once
// The HTTP client of the update check: one HTTP/1.0 GET at a time, and the
// update feed read through it.
#include <cstdint>
#include <string>

#include "main/InterfaceCallback.h"
#include "update/UpdateFeed.h"

// The port of an update address that names none.
constexpr uint16_t kHttpPort = 80;

class Update : public UsesInterfaceCallback {
 public:
  // Where received bytes go. A false return refuses them and fails the transfer.
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual bool write(const char* data, size_t length) = 0;
  };

  // One GET of url ("http://" optional, host up to the first "/", port 80 unless
  // the host names one as "host:port");
  // the response body goes to sink. The status line and header are not read.
  bool get(const std::string& url, Stream& sink);
  // Gets url (at most kFeedBodyLimit bytes) and reads its enclosure.
  bool readFeed(const std::string& url, FeedEntry& entry);

  // The port for addresses that name none: tests run their server on a free
  // loopback port; the program keeps 80.
  void setPort(uint16_t port) { port_ = port; }
  // How long connecting, or a response that sends nothing, may last before the
  // transfer fails. check() keeps running meanwhile, so Cancel always works.
  void setIdleTimeout(int milliseconds) { idleTimeoutMs_ = milliseconds; }

 private:
  bool connectTo(int socketFd, uint32_t address, uint16_t port);
  bool sendRequest(int socketFd, const std::string& request);
  // One piece of up to kReceivePiece bytes: >0 bytes, 0 closed, -1 failed.
  long receivePiece(int socketFd, char* buffer);

  uint16_t port_ = kHttpPort;
  int idleTimeoutMs_ = 30000;
};

// The two halves of an update address: host and path ("/" when none).
void splitUpdateUrl(const std::string& url, std::string& host, std::string& path);

// Appends everything to a text, up to a limit (a body past it is refused).
class StreamString : public Update::Stream {
 public:
  explicit StreamString(std::string& text, size_t limit) : text_(text), limit_(limit) {}
  bool write(const char* data, size_t length) override;

 private:
  std::string& text_;
  size_t limit_;
};

// Writes to an open file, at most limit bytes; reports each piece as progress
// (advance by its length) and calls check() after it.
class StreamFile : public Update::Stream, public UsesInterfaceCallback {
 public:
  StreamFile(int fd, uint64_t limit) : fd_(fd), limit_(limit) {}
  bool write(const char* data, size_t length) override;
  uint64_t written() const { return written_; }

 private:
  int fd_;
  uint64_t limit_;
  uint64_t written_ = 0;
};
