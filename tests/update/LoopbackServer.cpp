#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {
// Each poll waits at most this long, so stop_ is noticed within about one slice.
constexpr int kSliceMs = 20;
// Long enough that the client has read one piece before the next arrives.
constexpr int kPieceGapMs = 100;
}

LoopbackServer::LoopbackServer() {
  // SOCK_CLOEXEC keeps the listener out of any child process that is exec'd during a test.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With port 0 the kernel chooses a free port, and getsockname below reads it back.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("LoopbackServer: no socket");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts only after the socket is bound, listening and port_ is known.
  thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
  // Every loop in run, handle and sendAll checks stop_, so join returns within a slice or so. The
  // listener is closed only after the thread has stopped polling it.
  stop_ = true;
  thread_.join();
  close(listener_);
}

void LoopbackServer::serve(const std::string& path, const std::string& body) {
  // The length comes from the body, so "abc" gives "Content-Length: 3".
  serveRaw(path, {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nContent-Type: application/octet-stream\r\n\r\n" + body});
}

void LoopbackServer::serveRaw(const std::string& path, const std::vector<std::string>& pieces) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later call for the same path replaces the earlier answer.
  answers_[path] = Answer{Mode::Pieces, pieces};
}

void LoopbackServer::serveEndless(const std::string& path, bool header) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = Answer{header ? Mode::Endless : Mode::EndlessNoHeader, {}};
}

void LoopbackServer::serveSilent(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = Answer{Mode::Silent, {}};
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, while the server thread may still be appending.
  return requests_;
}

std::vector<std::string> LoopbackServer::paths() const {
  std::vector<std::string> out;
  for (const std::string& request : requests()) {
    // Takes the text between the first and second blanks, so "GET /a HTTP/1.0 ..." gives "/a". A
    // request with no blank is returned whole.
    const size_t start = request.find(' ');
    const size_t end = request.find(' ', start + 1);
    out.push_back(start == std::string::npos ? request : request.substr(start + 1, end - start - 1));
  }
  return out;
}

// Returns true once poll reports the descriptor ready, and false only after stop_ is set. Timeouts
// and poll errors simply loop.
bool LoopbackServer::waitReadable(int fd) {
  while (!stop_) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, kSliceMs) > 0) return true;
  }
  return false;
}

void LoopbackServer::run() {
  while (waitReadable(listener_)) {
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Connections are served one after another on this thread, so a second client waits in the
    // backlog of 16.
    handle(connection);
    close(connection);
  }
}

void LoopbackServer::handle(int connection) {
  std::string request;
  char buffer[4096];
  // If the client closes or the server stops before the blank line arrives, nothing is recorded.
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!waitReadable(connection)) return;
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The request is recorded before any answer is sent, so even Silent and Endless paths show up
    // in requests().
    requests_.push_back(request);
    const size_t start = request.find(' ') + 1;
    // The query string stays part of the key: "GET /a?x=1 HTTP/1.0" looks up "/a?x=1".
    const std::string path = request.substr(start, request.find(' ', start) - start);
    auto found = answers_.find(path);
    // The answer is copied out, so sending happens without holding the lock.
    answer = found != answers_.end() ? found->second
                                     : Answer{Mode::Pieces, {"HTTP/1.0 404 Not Found\r\n\r\nnot found\n"}};
  }
  const int one = 1;
  // Without TCP_NODELAY, small pieces could be merged into one segment, and the piece boundaries
  // would not reach the client.
  setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Returns true only if every byte went out. It returns false when send fails, for example
  // because the peer closed. MSG_NOSIGNAL makes a send to a closed peer fail instead of raising
  // SIGPIPE, and a stop midway also fails.
  auto sendAll = [&](const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
      pollfd entry{connection, POLLOUT, 0};
      if (poll(&entry, 1, kSliceMs) <= 0) continue;
      const ssize_t n = send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return done == bytes.size();
  };
  switch (answer.mode) {
    case Mode::Pieces:
      for (size_t i = 0; i < answer.pieces.size(); ++i) {
        // The pause comes before each piece but the first: three pieces give two pauses of 100 ms.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kPieceGapMs));
        if (!sendAll(answer.pieces[i])) return;
      }
      return;
    case Mode::Endless:
    case Mode::EndlessNoHeader: {
      // Endless sends a status line and a blank line with no length. EndlessNoHeader sends only
      // 'x' bytes, so its header never ends.
      if (answer.mode == Mode::Endless && !sendAll("HTTP/1.0 200 OK\r\n\r\n")) return;
      const std::string chunk(65536, 'x');
      // The loop ends only when a send fails or the server stops.
      while (sendAll(chunk)) {
      }
      return;
    }
    case Mode::Silent:
      // Until the client gives up (its close makes the socket readable).
      while (waitReadable(connection)) {
        // Any further request bytes are read and dropped. The loop returns on peer close, on
        // error, or on stop.
        if (recv(connection, buffer, sizeof buffer, 0) <= 0) return;
      }
      return;
  }
}
