/*
 * Runs Update::get and readFeed against a fresh LoopbackServer per case, so the recorded requests
 * belong to that case alone. The tests check the exact request sent for each address form, and
 * where the body starts however the response is split. They also check which failures end a
 * transfer and what each logs, that Cancel raised from the interface callback interrupts a wait,
 * and the size bound on a feed. setPort points the client at the server, since most addresses name
 * no port. StreamFile's byte limit and progress reports are tested on a plain file.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "support/TestUtil.h"
#include "update/Update.h"

namespace {

using Clock = std::chrono::steady_clock;

// A port nothing listens on: bound once, then let go.
uint16_t closedPort() {
  // Binding to port 0 takes a free port, and closing the socket releases it, so nothing listens
  // there afterwards.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Cancel pressed once the transfer has been running for a while.
class CancelAfter : public InterfaceCallback {
 public:
  // The delay counts from when this object is made, not from when get starts.
  explicit CancelAfter(std::chrono::milliseconds delay) : deadline_(Clock::now() + delay) {}
  void check() override {
    ++checks;
    // Every call is counted. From the deadline on, each call throws InterruptedException, as
    // pressing Cancel would.
    if (Clock::now() >= deadline_) throw InterruptedException();
  }
  int checks = 0;

 private:
  Clock::time_point deadline_;
};

TEST(UpdateGet, SendsOneRequestPerAddressForm) {
  struct Case {
    std::string url;
    std::string request;
  };
  // An address without a scheme is treated as http, and one without a path asks for "/". The host
  // is sent in Host as written, with its port when it has one.
  const std::vector<Case> cases = {
      {"http://127.0.0.1/feed.xml", "GET /feed.xml HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"},
      {"127.0.0.1/a/b.xml?x=1", "GET /a/b.xml?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"},
      {"http://127.0.0.1", "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"},
      {"http://localhost/by/name", "GET /by/name HTTP/1.0\r\nHost: localhost\r\n\r\n"},
      // An address with its own port reaches it, whatever the default.
      {"http://127.0.0.1:{port}/feed.xml", "GET /feed.xml HTTP/1.0\r\nHost: 127.0.0.1:{port}\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    LoopbackServer server;
    server.serveRaw("/feed.xml", {"HTTP/1.0 200 OK\r\n\r\nbody"});
    const bool ownPort = c.url.find("{port}") != std::string::npos;
    auto withPort = [&](std::string text) {
      for (size_t at; (at = text.find("{port}")) != std::string::npos;)
        text.replace(at, 6, std::to_string(server.port()));
      return text;
    };
    Update update;
    // An address with its own port gets a closed default port, so reaching the server proves the
    // port in the address was used.
    update.setPort(ownPort ? closedPort() : server.port());
    std::string body;
    StreamString sink(body, 1024);
    EXPECT_TRUE(update.get(withPort(c.url), sink));
    // Exactly one request is expected, byte for byte, since the server records everything up to
    // the blank line.
    EXPECT_EQ(server.requests(), std::vector<std::string>{withPort(c.request)});
  }
}

TEST(UpdateGet, TheBodyStartsAfterTheFirstBlankLineWhereverThePiecesBreak) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string body;
  };
  // The body starts after the first CRLF CRLF, even when that sequence is split over three pieces.
  // The status is not checked, so a 404 body is still delivered. A bare "\n\n" is not a header
  // end. A stream that closes before the header ends still succeeds, with an empty body.
  const std::vector<Case> cases = {
      {"one piece", {"HTTP/1.0 200 OK\r\nA: b\r\n\r\n<enclosure/>\r\n\r\nmore"}, "<enclosure/>\r\n\r\nmore"},
      {"blank line split over three pieces", {"HTTP/1.0 200 OK\r\nA: b\r", "\n\r", "\nbody-1", "body-2"},
       "body-1body-2"},
      {"header ends with its piece", {"HTTP/1.0 200 OK\r\n\r\n", "body"}, "body"},
      {"status not read", {"HTTP/1.0 404 Not Found\r\n\r\nnot found"}, "not found"},
      {"closed before the header ends", {"HTTP/1.0 200 OK\r\nA: b\r\n"}, ""},
      {"closed without a byte", {}, ""},
      {"bare line feeds are no header end", {"HTTP/1.0 200 OK\n\nbody"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.serveRaw("/f", c.pieces);
    Update update;
    update.setPort(server.port());
    std::string body;
    StreamString sink(body, 1024);
    testutil::clearLog();
    // get returns true in all these cases, even with no body, and logs nothing.
    EXPECT_TRUE(update.get(LoopbackServer::url("/f"), sink));
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(testutil::logText(), "");
  }
}

TEST(UpdateGet, FailuresEndTheTransferWithTheirLine) {
  struct Case {
    const char* name;
    std::string url;
    size_t sinkLimit;
    std::string log;
  };
  // In the sink cases, "/long" sends 17 body bytes against a limit of 3 in its first piece.
  // "/pieces" sends "abcd" (4 bytes, within 6) and then "efgh", which would bring the total to 8.
  // Port 99999 is above 65535. Each case expects exactly one log line.
  const std::vector<Case> cases = {
      {"nothing listens", "http://127.0.0.1/closed", 1024, "Update(125)\n"},
      {"no host", "http:///feed.xml", 1024, "Update(118)\n"},
      {"a port that is no port", "http://127.0.0.1:99999/feed.xml", 1024, "Update(118)\n"},
      {"line break in the address", "http://127.0.0.1/a\r\nX-Evil: 1", 1024, "Update(100)\n"},
      {"blank in the address", "http://127.0.0.1/a b", 1024, "Update(100)\n"},
      {"sink refuses the first body bytes", "http://127.0.0.1/long", 3, "Update(152)\n"},
      {"sink refuses a later piece", "http://127.0.0.1/pieces", 6, "Update(161)\n"},
      {"a header that never ends", "http://127.0.0.1/junk", 1024, "Update(149)\n"},
      {"a server that never answers", "http://127.0.0.1/silent", 1024, "Update(143)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.serveRaw("/long", {"HTTP/1.0 200 OK\r\n\r\nlonger than three"});
    server.serveRaw("/pieces", {"HTTP/1.0 200 OK\r\n\r\nabcd", "efgh"});
    // Without a header, only 'x' bytes arrive, so the blank line never comes.
    server.serveEndless("/junk", false);
    server.serveSilent("/silent");
    Update update;
    update.setPort(c.url.find("closed") != std::string::npos ? closedPort() : server.port());
    // A short idle timeout, so the silent server fails this case quickly.
    update.setIdleTimeout(300);
    std::string body;
    StreamString sink(body, c.sinkLimit);
    testutil::clearLog();
    EXPECT_FALSE(update.get(c.url, sink));
    EXPECT_EQ(testutil::logText(), c.log);
    // Even a failed transfer never gives the sink more than its limit.
    EXPECT_LE(body.size(), c.sinkLimit);
  }
}

TEST(UpdateGet, CancelEndsATransferThatWaitsForAQuietServer) {
  LoopbackServer server;
  server.serveSilent("/silent");
  Update update;
  update.setPort(server.port());
  CancelAfter cancel(std::chrono::milliseconds(300));
  update.setInterfaceCallback(&cancel);
  std::string body;
  StreamString sink(body, 1024);
  const auto start = Clock::now();
  // get lets the callback's exception through instead of returning false.
  EXPECT_THROW(update.get(LoopbackServer::url("/silent"), sink), InterruptedException);
  // The default wait for a quiet server is much longer: Cancel, not the timeout, ended it.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // More than one check shows the callback is called repeatedly during the wait, not just once.
  EXPECT_GT(cancel.checks, 1);
}

TEST(UpdateGet, AFeedLargerThanAFeedIsCutOff) {
  LoopbackServer server;
  server.serveEndless("/feed.xml");
  Update update;
  update.setPort(server.port());
  FeedEntry entry;
  testutil::clearLog();
  EXPECT_FALSE(update.readFeed(LoopbackServer::url("/feed.xml"), entry));
  // readFeed stops reading the endless body at a size bound and fails, with two log lines.
  EXPECT_EQ(testutil::logText(), "Update(161)\nUpdate(218)\n");
}

TEST(UpdateGet, ReadFeedParsesWhatTheServerSends) {
  LoopbackServer server;
  server.serve("/feed.xml", "<enclosure version=\"v2\" url=\"http://h/p\" length=\"5\" releaseNotesUrl=\"n\"/>");
  server.serve("/broken.xml", "<enclosure version=\"v2\"/>");
  Update update;
  update.setPort(server.port());
  FeedEntry entry;
  ASSERT_TRUE(update.readFeed(LoopbackServer::url("/feed.xml"), entry));
  EXPECT_EQ(entry.version, "v2");
  EXPECT_EQ(entry.url, "http://h/p");
  EXPECT_EQ(entry.length, 5u);
  testutil::clearLog();
  EXPECT_FALSE(update.readFeed(LoopbackServer::url("/broken.xml"), entry));
  // The broken feed logs the parser's two lines, then a third line from readFeed.
  EXPECT_EQ(testutil::logText(), "Update(24)\nUpdate(245)\nUpdate(222)\n");
}

TEST(UpdateGet, StreamFileStopsAtItsLimitAndReportsEachPiece) {
  testutil::TempDir dir;
  FILE* file = fopen(dir.file("out").c_str(), "w+");
  ASSERT_NE(file, nullptr);
  struct Progress : InterfaceCallback {
    void check() override { ++checks; }
    void setValue(uint64_t kind, uint64_t value) override {
      if (kind == kValueAdvance) advanced += value;
    }
    int checks = 0;
    uint64_t advanced = 0;
  } progress;
  // The sink accepts at most 10 bytes in total.
  StreamFile sink(fileno(file), 10);
  sink.setInterfaceCallback(&progress);
  EXPECT_TRUE(sink.write("abcd", 4));
  EXPECT_TRUE(sink.write("efghij", 6));
  // 4 + 6 = 10 reaches the limit exactly, so the 11th byte is refused. Each accepted write reports
  // its size as an advance and calls check once, giving advanced 10 and checks 2. The refused
  // write adds neither.
  EXPECT_FALSE(sink.write("k", 1));
  fclose(file);
  EXPECT_EQ(sink.written(), 10u);
  EXPECT_EQ(progress.advanced, 10u);
  EXPECT_EQ(progress.checks, 2);
  const std::vector<uint8_t> bytes = testutil::readFile(dir.file("out"));
  // The file holds exactly the bytes that were accepted.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdefghij");
}

}  // namespace
