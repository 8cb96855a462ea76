// What a misbehaving client can and cannot do to the service: trickle a
// request, send too much, open too many connections. Each gets a clear
// status and the service goes on serving the others.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>

#include <atomic>

#include "tests/http/HttpWorld.h"

namespace orbantis::test {
namespace {

int StatusOf(const std::string& response) {
  if (response.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::atoi(response.c_str() + 9);
}

TEST(HttpLimits, AClientSendingAByteAtATimeGets408WhileOthersAreServed) {
  emulator::Emulator emu;
  HttpWorld w;
  http::ServerLimits limits;
  limits.requestTime = std::chrono::milliseconds(1000);
  w.Start({w.On(emu)}, {}, limits);
  const int fd = ConnectLoopback(w.Port());
  ASSERT_GE(fd, 0);
  const std::string request = "GET /printers HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
  std::atomic<bool> cut{false};
  std::thread trickle([&] {
    for (char c : request) {
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
        cut = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Meanwhile the service answers everyone else.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.Get("/printers").status, 200);
  const std::string answer = ReadAll(fd, 5000);
  trickle.join();
  ::close(fd);
  EXPECT_EQ(StatusOf(answer), 408) << answer;
  EXPECT_NE(answer.find("send it faster"), std::string::npos) << answer;
  EXPECT_EQ(w.Get("/printers").status, 200);
}

TEST(HttpLimits, ABodyOverTheLimitIs413AndNothingReachesThePrinter) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  std::string big = "{\"key\":\"big\",\"pad\":\"" + std::string(1 << 20, 'x') + "\"}";
  auto r = w.Post("/printers/p1/receipt", big);
  EXPECT_EQ(r.status, 413) << r.body.substr(0, 200);
  EXPECT_EQ(r.Json()["code"], 413);
  EXPECT_EQ(emu.counters().requests, 0u);
  // Just under the limit is read (and refused for its content, not its size).
  std::string fits = "{\"key\":\"fits\",\"pad\":\"" + std::string((1 << 20) - 100, 'x') + "\"}";
  EXPECT_EQ(w.Post("/printers/p1/receipt", fits).status, 400);
  EXPECT_EQ(w.Get("/printers").status, 200);
}

TEST(HttpLimits, TwoHundredConnectionsAtOnceEachGetAClearStatus) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  constexpr int kClients = 200;
  std::vector<int> fds;
  for (int i = 0; i < kClients; ++i) {
    const int fd = ConnectLoopback(w.Port());
    ASSERT_GE(fd, 0) << i;
    fds.push_back(fd);
  }
  // All send at once, on connections all held open.
  const std::string request = "GET /printers/p1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int fd : fds) ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), (ssize_t)request.size());
  int ok = 0, busy = 0, other = 0;
  for (int fd : fds) {
    const int status = StatusOf(ReadAll(fd, 20000).substr(0, 64));
    if (status == 200) ++ok;
    else if (status == 503) ++busy;
    else ++other;
  }
  for (int fd : fds) ::close(fd);
  EXPECT_EQ(other, 0) << "every client gets 200 or 503";
  // 128 connections are served, beyond that 503; of those served, the one
  // printer queues 64 calls (and runs one once its thread takes it), and
  // refuses more with 503 too.
  EXPECT_GE(ok, 64);
  EXPECT_EQ(ok + busy, kClients);
  EXPECT_EQ(w.Get("/printers/p1/status").status, 200) << "and the service keeps serving";
}

TEST(HttpLimits, BrokenHttpIs400) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  const char* requests[] = {"NOT HTTP AT ALL\r\n\r\n", "GET /printers HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
                            "GET /printers/%zz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
  for (const char* req : requests) {
    SCOPED_TRACE(req);
    const int fd = ConnectLoopback(w.Port());
    ::send(fd, req, std::strlen(req), MSG_NOSIGNAL);
    EXPECT_EQ(StatusOf(ReadAll(fd, 3000)), 400);
    ::close(fd);
  }
  EXPECT_EQ(w.Get("/printers").status, 200);
}

// The parser decodes chunked alone. A body in another coding is refused
// (501); without chunked last, where the body ends cannot be told, so the
// connection closes and the bytes after the headers never pass for a request.
TEST(HttpLimits, TransferCodingsOtherThanChunkedAreRefusedAndCloseTheConnection) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  const std::string cash = R"({"direction":"in","amount":"1.00"})";
  const std::string chunk = "22\r\n" + cash + "\r\n0\r\n\r\n";
  const std::string smuggled = "GET /printers HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  struct Case {
    const char* coding;
    std::string body;
    int status;
  } cases[] = {
      {"gzip, chunked", chunk, 501},
      {"deflate,chunked", chunk, 501},
      {"gzip", smuggled, 400},
      {"chunked, gzip", smuggled, 400},
      {"chunked, chunked", chunk, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coding);
    const int fd = ConnectLoopback(w.Port());
    const std::string request = "POST /printers/p1/cash HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json"
                                "\r\nTransfer-Encoding: " + std::string(c.coding) + "\r\n\r\n" + c.body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string got = ReadAll(fd, 3000);
    ::close(fd);
    EXPECT_EQ(StatusOf(got), c.status) << got;
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << "a second answer: " << got;
  }
  // Chunked alone is read as ever.
  const int fd = ConnectLoopback(w.Port());
  const std::string request = "POST /printers/p1/cash HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json"
                              "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunk;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string got = ReadAll(fd, 5000);
  ::close(fd);
  EXPECT_EQ(StatusOf(got), 200) << got;
  EXPECT_EQ(emu.executions(70), 1u) << "only the chunked cash reached the printer";
}

}  // namespace
}  // namespace orbantis::test
