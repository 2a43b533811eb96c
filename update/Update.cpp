/*
 * Fetches one URL over plain HTTP/1.0 and streams the response body into a Stream sink. get checks
 * the address, resolves the host, and then runs connectTo, sendRequest and receivePiece on one
 * non-blocking socket. Each of these waits in 100 ms poll slices and calls check() between slices;
 * the idle timeout bounds each wait. Bytes up to the blank line that ends the header are collected
 * and dropped, and everything after it goes to the sink. StreamString and StreamFile are the two
 * sinks, and each refuses data past its limit.
 */
#include "update/Update.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "main/DebugLog.h"

namespace {

// Each recv asks for at most this many bytes, which is the size of get's buffer.
constexpr size_t kReceivePiece = 65536;
// A response header is a few hundred bytes; one that never ends is refused
// instead of filling the memory.
constexpr size_t kHeaderLimit = 64 * 1024;
// While the network is quiet, check() still runs this often.
constexpr int kPollSliceMs = 100;
constexpr std::string_view kHttpScheme = "http://";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

class SocketHandle {
 public:
  // Owns the descriptor and closes it on every return from get. A negative fd from a failed
  // socket() is never closed.
  explicit SocketHandle(int fd) : fd_(fd) {}
  ~SocketHandle() {
    if (fd_ >= 0) close(fd_);
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A line break or blank in an address would end the request line early and
// let whoever wrote the feed add header lines of their own.
bool isRequestSafe(const std::string& url) {
  // This also rejects tabs and other control bytes; bytes above 0x7f pass.
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

// Waits up to one slice for the socket; >0 ready, 0 not yet, <0 failed.
int waitSlice(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready = poll(&entry, 1, kPollSliceMs);
  // A signal during poll counts as a quiet slice, so the caller waits again instead of failing.
  if (ready < 0 && errno == EINTR) return 0;
  return ready;
}

// "host:port" names its own port; anything else after a colon is no port and
// leaves the name to fail resolution, as a mistyped address should.
void splitHostPort(const std::string& host, std::string& name, uint16_t& port) {
  // Worked: "host:8080" gives name "host" and port 8080. "host:" or "host:99999" keep the whole
  // text as the name, so the lookup fails. With no colon, the caller's port stays.
  name = host;
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos) return;
  const std::string digits = host.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  // stoul cannot throw here, because the text has at most 5 digits and all are checked.
  const unsigned long value = std::stoul(digits);
  if (value == 0 || value > 65535) return;
  name = host.substr(0, colon);
  port = static_cast<uint16_t>(value);
}

}  // namespace

void splitUpdateUrl(const std::string& url, std::string& host, std::string& path) {
  std::string rest = url;
  if (rest.compare(0, kHttpScheme.size(), kHttpScheme) == 0) rest.erase(0, kHttpScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    host = rest;
    path = "/";
  } else {
    host = rest.substr(0, slash);
    path = rest.substr(slash);
  }
}

bool Update::get(const std::string& url, Stream& sink) {
  if (!isRequestSafe(url)) {
    DebugLog() << "Update(100)\n";
    return false;
  }
  std::string host;
  std::string path;
  splitUpdateUrl(url, host, path);
  std::string name;
  uint16_t port = port_;
  splitHostPort(host, name, port);

  SocketHandle socketHandle(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socketHandle.fd() < 0) {
    DebugLog() << "Update(106)\n";
    return false;
  }
  in_addr address{};
  // A dotted IPv4 literal skips the lookup. Otherwise the first IPv4 address getaddrinfo returns
  // is used, and an empty name fails before any lookup.
  if (inet_pton(AF_INET, name.c_str(), &address) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
      DebugLog() << "Update(118)\n";
      return false;
    }
    // The address is copied out before the list is freed.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  check();
  if (!connectTo(socketHandle.fd(), address.s_addr, port)) {
    DebugLog() << "Update(125)\n";
    return false;
  }
  check();

  // The Host header carries the host as written, port included. HTTP/1.0 makes the server close
  // after the body, and that close is how the loop below learns where the body ends.
  if (!sendRequest(socketHandle.fd(), "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n")) {
    DebugLog() << "Update(138)\n";
    return false;
  }

  std::vector<char> buffer(kReceivePiece);
  std::string header;
  bool headerDone = false;
  for (;;) {
    const long received = receivePiece(socketHandle.fd(), buffer.data());
    if (received < 0) return false;
    if (received == 0) break;
    check();
    if (headerDone) {
      if (!sink.write(buffer.data(), static_cast<size_t>(received))) {
        DebugLog() << "Update(161)\n";
        return false;
      }
      continue;
    }
    // Worked: when the header holds 100 bytes ending in "\r\n\r", the search starts at 97. A
    // terminator split across two pieces is still found, and the whole header is not rescanned.
    const size_t searchFrom = header.size() < kHeaderEnd.size() ? 0 : header.size() - (kHeaderEnd.size() - 1);
    header.append(buffer.data(), static_cast<size_t>(received));
    const size_t end = header.find(kHeaderEnd, searchFrom);
    if (end == std::string::npos) {
      // The size is checked after appending, so the header can pass the limit by up to one piece
      // before it is refused.
      if (header.size() > kHeaderLimit) {
        DebugLog() << "Update(149)\n";
        return false;
      }
      continue;
    }
    headerDone = true;
    const size_t bodyStart = end + kHeaderEnd.size();
    // The bytes after the terminator in the same piece are the start of the body; there may be
    // none.
    if (!sink.write(header.data() + bodyStart, header.size() - bodyStart)) {
      DebugLog() << "Update(152)\n";
      return false;
    }
    header.clear();
  }
  // A peer that closes before the header ends has sent an empty body.
  return true;
}

bool Update::connectTo(int socketFd, uint32_t address, uint16_t port) {
  // Non-blocking, so that an address that never answers cannot hold the
  // program: check() runs while the connection is made.
  const int flags = fcntl(socketFd, F_GETFL);
  if (flags < 0 || fcntl(socketFd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  if (connect(socketFd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return true;
  if (errno != EINPROGRESS) return false;
  // Each slice counts as a full 100 ms, even one cut short by a signal. The default of 30000 ms
  // allows 300 slices.
  for (int waited = 0; waited < idleTimeoutMs_; waited += kPollSliceMs) {
    const int ready = waitSlice(socketFd, POLLOUT);
    if (ready < 0) return false;
    if (ready > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      // Writable means the connection attempt has ended; SO_ERROR tells whether it succeeded or
      // was refused.
      return getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    check();
  }
  return false;
}

bool Update::sendRequest(int socketFd, const std::string& request) {
  size_t sent = 0;
  int waited = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // program.
    const ssize_t n = send(socketFd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    // waited adds up over the whole request and is not reset when a send makes progress.
    if (waited >= idleTimeoutMs_) return false;
    if (waitSlice(socketFd, POLLOUT) < 0) return false;
    waited += kPollSliceMs;
    check();
  }
  return true;
}

long Update::receivePiece(int socketFd, char* buffer) {
  // waited starts at zero on each call, so the timeout bounds one silence, not the whole transfer.
  for (int waited = 0;;) {
    const ssize_t n = recv(socketFd, buffer, kReceivePiece, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      DebugLog() << "Update(147)\n";
      return -1;
    }
    // A server that stops sending must not hold the program for ever.
    if (waited >= idleTimeoutMs_) {
      DebugLog() << "Update(143)\n";
      return -1;
    }
    if (waitSlice(socketFd, POLLIN) < 0) {
      DebugLog() << "Update(147)\n";
      return -1;
    }
    waited += kPollSliceMs;
    check();
  }
}

bool Update::readFeed(const std::string& url, FeedEntry& entry) {
  std::string body;
  StreamString sink(body, kFeedBodyLimit);
  if (!get(url, sink)) {
    DebugLog() << "Update(218)\n";
    return false;
  }
  if (!parseUpdateFeed(body, entry)) {
    DebugLog() << "Update(222)\n";
    return false;
  }
  return true;
}

bool StreamString::write(const char* data, size_t length) {
  // Taking the minimum keeps the subtraction from wrapping when the text already exceeds the
  // limit. Worked: with limit 10 and 4 bytes held, a 7-byte piece fails because 7 > 6. A refused
  // piece appends nothing.
  if (length > limit_ - std::min(limit_, text_.size())) return false;
  text_.append(data, length);
  return true;
}

bool StreamFile::write(const char* data, size_t length) {
  // The limit is checked before anything is written, so a refused piece leaves the file and
  // written_ unchanged.
  if (length > limit_ - written_) return false;
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd_, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as failure rather than looping for ever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  written_ += length;
  // Progress advances and check() runs only after the whole piece is on disk, so Cancel interrupts
  // between pieces.
  setValue(kValueAdvance, length);
  check();
  return true;
}
