#pragma once
// A small HTTP server on 127.0.0.1 and a free port, run by a thread of the
// test: each test has its own, so tests can run side by side. It answers
// each path the way the test set up, including the ways a hostile or broken
// server answers, and records every request as it arrived.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1" + path.
  static std::string url(const std::string& path) { return "http://127.0.0.1" + path; }

  // A "200 OK" response with body.
  void serve(const std::string& path, const std::string& body);
  // The bytes as they stand, each piece sent on its own with a pause between.
  void serveRaw(const std::string& path, const std::vector<std::string>& pieces);
  // A header, then a body that never ends (with header false: bytes that never end).
  void serveEndless(const std::string& path, bool header = true);
  // Reads the request and never answers.
  void serveSilent(const std::string& path);
  // Anything not set up gets "404 Not Found".

  std::vector<std::string> requests() const;
  // The paths of the requests in order.
  std::vector<std::string> paths() const;

 private:
  enum class Mode { Pieces, Endless, EndlessNoHeader, Silent };
  struct Answer {
    Mode mode = Mode::Pieces;
    std::vector<std::string> pieces;
  };

  void run();
  void handle(int connection);
  bool waitReadable(int fd);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
