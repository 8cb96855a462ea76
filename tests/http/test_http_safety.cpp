// What protects the shop from pages it did not ask for, from one printer
// slowing the others, and from texts and keys of every shape.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include "http/HostCheck.h"
#include "tests/http/HttpWorld.h"

namespace orbantis::test {
namespace {

using nlohmann::json;

TEST(HttpSafety, PagesFromElsewhereAndOtherHostNamesReachNothing) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  const std::string port = std::to_string(w.Port());
  const std::string own = "127.0.0.1:" + port;
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      // Any site the cashier opens can make the browser post here without asking first.
      {"a page of another site", {{"Origin", "https://shop-ads.example"}}, 403},
      {"a sandboxed page", {{"Origin", "null"}}, 403},
      // A site whose name was pointed at 127.0.0.1 sends its own name.
      {"another host name", {{"Host", "rebound.example:" + port}}, 403},
      {"a name that starts like an address", {{"Host", "127.0.0.1.rebound.example:" + port}}, 403},
      {"and its page as its own origin",
       {{"Host", "127.0.0.1.rebound.example:" + port}, {"Origin", "http://127.0.0.1.rebound.example:" + port}},
       403},
      {"an address with a trailing dot", {{"Host", "127.0.0.1.:" + port}}, 403},
      {"localhost with a trailing dot", {{"Host", "localhost.:" + port}}, 403},
      {"userinfo before the address", {{"Host", "user@127.0.0.1:" + port}}, 403},
      {"another port", {{"Host", "127.0.0.1:1"}}, 403},
      {"the own page's origin on another port", {{"Host", own}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"the own page's origin over https", {{"Host", own}, {"Origin", "https://" + own}}, 403},
      {"the service's own page", {{"Origin", "http://" + own}, {"Host", own}}, 200},
      {"a program (no Origin)", {}, 200},
      {"localhost", {{"Host", "localhost:" + port}}, 200},
      {"LOCALHOST", {{"Host", "LOCALHOST:" + port}}, 200},
      {"another address of 127/8", {{"Host", "127.0.0.2:" + port}}, 200},
      {"IPv6 loopback", {{"Host", "[::1]:" + port}, {"Origin", "http://[::1]:" + port}}, 200},
  };
  int reports = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply r = w.Post("/printers/p1/xreport", {}, c.headers);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (r.status == 200) ++reports;
    if (c.status == 403) {
      const std::string text = r.Json()["text"].get<std::string>();
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.find("--allow-origin null"), std::string::npos) << "advice that would open the till to any site";
    }
  }
  EXPECT_EQ(emu.executions(69), static_cast<std::uint64_t>(reports)) << "a refused request reached the printer";
  // A JSON body must say it is JSON: a page can post any body without a
  // Content-Type to any site, but cannot set that type without asking.
  const Reply plain = Call(w.Port(), "POST", "/printers/p1/cash", R"({"direction":"in","amount":"1.00"})",
                           {{"Content-Type", "text/plain"}});
  EXPECT_EQ(plain.status, 415);
  // The media type whole, in any case; parameters aside.
  const struct {
    const char* type;
    const char* body;
    int status;
    const char* says;  // a piece of the text; "" for none
  } bodies[] = {
      {"application/jsonp", R"({"direction":"in","amount":"1.00"})", 415, ""},
      {"application/json-patch+json", R"({"direction":"in","amount":"1.00"})", 415, ""},
      {"text/plain; x=application/json", R"({"direction":"in","amount":"1.00"})", 415, ""},
      {"application/json", R"({"direction":"in","amount":"1.00","amount":"900.00"})", 400, "\"amount\" twice"},
      {"application/json", R"({"direction":"in","amount":1e400})", 400, "too large"},
      {"Application/JSON; charset=utf-8", R"({"direction":"sideways","amount":"1.00"})", 400, "direction must be"},
  };
  for (const auto& b : bodies) {
    SCOPED_TRACE(std::string(b.type) + " " + b.body);
    const Reply r = Call(w.Port(), "POST", "/printers/p1/cash", b.body, {{"Content-Type", b.type}});
    EXPECT_EQ(r.status, b.status) << r.body;
    const std::string text = r.Json().value("text", std::string());
    EXPECT_NE(text.find(b.says), std::string::npos) << text;
    EXPECT_EQ(text.find("json.exception"), std::string::npos) << "the library's own words";
  }
  // The X reports above read the drawer (70 with nothing moved); no cash moved.
  EXPECT_EQ(emu.inspect([](const emulator::Printer& p) { return p.day().serviceIn; }), 0);
}

// Only what no other site can make resolve to this machine is loopback.
TEST(HttpSafety, ALoopbackHostIsALiteralAddressOrLocalhostWithTheServicePort) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:8001", true},
      {"127.255.0.9:8001", true},
      {"localhost:8001", true},
      {"LocalHost:8001", true},
      {"[::1]:8001", true},
      {"[0:0:0:0:0:0:0:1]:8001", true},
      {"127.0.0.1", true},  // a program's Host without a port
      {"127.0.0.1:8002", false},
      {"127.0.0.1:", false},
      {"127.0.0.1:80a", false},
      {"127.0.0.1:008001", false},
      {"127.0.0.1.rebound.example:8001", false},
      {"127.0.0.1.:8001", false},
      {"localhost.:8001", false},
      {"localhost.rebound.example:8001", false},
      {"user@127.0.0.1:8001", false},
      {"127.1:8001", false},
      {"0x7f.0.0.1:8001", false},
      {"2130706433:8001", false},
      {"128.0.0.1:8001", false},
      {"[::2]:8001", false},
      {"[::1:8001", false},
      {"[::1]8001", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::IsLoopbackHost(c.host, 8001), c.loopback) << c.host;
}

TEST(HttpSafety, AnOriginToAllowIsWrittenAsBrowsersSendIt) {
  const struct {
    const char* origin;
    const char* problem;  // a piece of the text, or "" when taken
  } cases[] = {
      {"https://till.example", ""},
      {"http://127.0.0.1:8080", ""},
      {"http://[::1]:3000", ""},
      {"null", "sandboxed pages"},
      {"", "empty"},
      {"till.example", "http:// or https://"},
      {"https://till.example/", "path"},
      {"https://till.example/pos", "path"},
      {"https://Till.example", "lower case"},
      {"https://till.example:443", "write https://till.example"},
      {"http://till.example:80", "write http://till.example"},
      {"http://till.example:", "port"},
      {"http://till.example:99999", "port"},
      {"http://user@till.example", "user name"},
      {"http://", "no host"},
  };
  for (const auto& c : cases) {
    const std::string problem = http::OriginProblem(c.origin);
    if (*c.problem == '\0') EXPECT_EQ(problem, "") << c.origin;
    else EXPECT_NE(problem.find(c.problem), std::string::npos) << c.origin << ": " << problem;
  }
}

TEST(HttpSafety, ASilentPrinterHoldsNoThreadTheOthersNeed) {
  emulator::Emulator silent, quick;
  silent.faults().setSilent(true);
  HttpWorld w;
  w.Start({w.On(silent, "silent"), w.On(quick, "quick")});
  constexpr int kWaiting = 40;  // more than the service has threads
  std::atomic<int> done{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < kWaiting; ++i)
    callers.emplace_back([&] {
      w.Get("/printers/silent/status?timeout=60");
      ++done;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all of them sent and waiting
  const Reply r = w.Get("/printers/quick/status");
  const int finished = done.load();
  EXPECT_EQ(r.status, 200);
  // The silent printer's first call is still waiting for its connect: had
  // the callers held the service's threads, this answer would have come
  // only once one of them ended.
  EXPECT_EQ(finished, 0) << "the other printer was answered only after one of the silent one's calls";
  EXPECT_EQ(w.Get("/printers").status, 200);
  w.Stop();  // the queued calls are answered 503, the running one ends
  for (auto& c : callers) c.join();
}

TEST(HttpSafety, KeysAndTextsOfAnyShape) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  // A key may hold "/": it travels as %2F in one path segment.
  ASSERT_EQ(w.Post("/printers/p1/receipt", TwoLineReceipt("till7/000123")).status, 200);
  const Reply byKey = w.Get("/printers/p1/receipts/till7%2F000123");
  EXPECT_EQ(byKey.status, 200) << byKey.body;
  EXPECT_EQ(byKey.Json()["key"], "till7/000123");

  // Bytes that are not UTF-8 give a clear refusal, never a failure of the service.
  const Reply latin = w.Post("/printers/p1/receipt", TwoLineReceipt("x"), {{"Idempotency-Key", "caf\xe9"}});
  EXPECT_EQ(latin.status, 400);
  EXPECT_EQ(latin.Json()["field"], "Idempotency-Key");
  const Reply path = w.Get("/printers/%FF%FE");
  EXPECT_EQ(path.status, 404);
  EXPECT_TRUE(path.Json().is_object()) << path.body;
  const Reply body = w.Post("/printers/p1/receipt", "{\"key\":\"\xff\"}");
  EXPECT_EQ(body.status, 400);
  EXPECT_TRUE(body.Json().is_object()) << body.body;
  EXPECT_EQ(FiscalReceipts(emu), 1);
}

TEST(HttpSafety, AKeptAliveConnectionOutlivesTheWriteTimeLimit) {
  emulator::Emulator emu;
  HttpWorld w;
  http::ServerLimits limits;
  limits.writeTime = std::chrono::milliseconds(300);
  w.Start({w.On(emu)}, {}, limits);
  HttpClient client(w.Port());
  EXPECT_EQ(client.Call("GET", "/printers").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(client.Call("GET", "/printers").status, 200);
  EXPECT_EQ(client.Connections(), 1) << "the server cut the kept-alive connection";
}

TEST(HttpSafety, AJournalReadBeforeThePrinterAnsweredShowsOnlyItsReceipts) {
  emulator::EmulatorOptions other;
  other.serial = "OB00000002";
  emulator::Emulator one, two(other);
  HttpWorld w;
  auto p1 = w.On(one, "p1"), p2 = w.On(two, "p2");
  w.Start({p1, p2});
  ASSERT_EQ(w.Post("/printers/p2/receipt", TwoLineReceipt("on-two")).status, 200);
  // A fresh start: p1 never answered, so its serial number is not known;
  // p2's is, from before.
  w.Stop();
  w.Start({p1, p2});
  EXPECT_EQ(w.Get("/printers/p2/receipts/on-two").status, 200);
  Reply byKey;
  // Up to 30 s: the background connect may wait behind a sanitizer build's load.
  for (int i = 0; i < 1200 && (byKey = w.Get("/printers/p1/receipts/on-two")).status == 503; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(byKey.status, 404) << byKey.body;
  EXPECT_TRUE(w.Get("/printers/p1/receipts").Json()["receipts"].empty());
}

// Stopping with everything under way at once, many times over: kept-alive
// clients reading, tasks running and followed, detections probing and
// adding printers, a receipt printing, connections half sent. Each end
// (the handlers, the printers' workers, the detection thread, the tasks'
// late answers) must be over before what it uses is gone; the sanitizer
// builds run this too, and any use after the end fails them.
TEST(HttpSafety, StoppingWithEverythingUnderWayLeavesNothingBehind) {
  emulator::EmulatorOptions found;
  found.serial = "OB00000077";
  emulator::Emulator one, two, three(found);
  two.setPrintTime(std::chrono::milliseconds(20));
  std::mt19937 random(20261213);
  for (int cycle = 0; cycle < 12; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    HttpWorld w;
    const std::string dev = w.Dir() + "dev/";
    ASSERT_EQ(::mkdir(dev.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(three.startPty().c_str(), (dev + "ttyUSB0").c_str()), 0);
    http::ServiceOptions options;
    options.detection.patterns = {dev + "ttyUSB*"};
    options.detection.limit = std::chrono::seconds(5);
    options.preparePrinter = [](TKELMORA& p) { p.SetAnswerWait(std::chrono::milliseconds(200)); };
    w.Start({w.On(one, "p1"), w.On(two, "p2", /*tcp=*/true)}, options);
    const std::uint16_t port = w.Port();

    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    auto until = [&stop](auto work) {
      return [&stop, work]() mutable {
        while (!stop.load()) work();
      };
    };
    for (const char* path : {"/printers/p1/status", "/printers/p2/day", "/printers", "/printers/p1/receipts"})
      clients.emplace_back(until([port, path] {
        HttpClient client(port);
        for (int i = 0; i < 5 && client.Call("GET", path).status != 0; ++i) {
        }
      }));
    clients.emplace_back(until([port] {
      const Reply accepted = Call(port, "POST", "/printers/p2/xreport?async=1", {});
      const std::string href = accepted.status == 202 ? accepted.Json().value("href", "") : "";
      for (int i = 0; i < 3 && !href.empty(); ++i) Call(port, "GET", href, {});
    }));
    clients.emplace_back(until([port] { Call(port, "POST", "/printers/detect?async=1", {}); }));
    clients.emplace_back(until([port] {
      // The logo, read and written: the pictures are made on the printer's thread.
      const Reply read = Call(port, "GET", "/printers/p2/logo?async=1", {});
      if (read.status == 202) Call(port, "GET", read.Json().value("href", "/tasks/none"), {});
      Call(port, "PUT", "/printers/p2/logo?async=1", QuarterBlackPng(), {{"Content-Type", "image/png"}});
    }));
    clients.emplace_back(until([port, cycle, n = 0]() mutable {
      Call(port, "POST", "/printers/p1/receipt?timeout=1",
           TwoLineReceipt("soak-" + std::to_string(cycle) + "-" + std::to_string(n++)));
    }));
    clients.emplace_back(until([port] {
      // A request cut short, and a connection that says nothing.
      const int half = ConnectLoopback(port), mute = ConnectLoopback(port);
      const std::string head = "POST /printers/p1/cash HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\n{";
      if (half >= 0) ::send(half, head.data(), head.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (half >= 0) ::close(half);
      if (mute >= 0) ::close(mute);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(random)));
    w.Stop();
    stop = true;
    for (auto& c : clients) c.join();
    // A receipt under way when the stop came was finished, not left open.
    EXPECT_FALSE(ReceiptOpen(one));
  }
}

TEST(HttpSafety, HeadReadsWhatTheServiceHoldsWithoutABody) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  const int fd = ConnectLoopback(w.Port());
  ASSERT_GE(fd, 0);
  // HEAD of a list the service holds, HEAD of a printer's route (which would
  // make the printer work), then a GET on the same connection.
  const std::string head =
      "HEAD /printers HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "HEAD /printers/p1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /printers HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  const std::string got = ReadAll(fd, 1000);
  ::close(fd);
  // Each HEAD answer ends with its headers: the next answer follows at once.
  ASSERT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  const auto second = got.find("\r\n\r\nHTTP/1.1 405");
  ASSERT_NE(second, std::string::npos) << got;
  EXPECT_NE(got.find("\r\n\r\nHTTP/1.1 200", second), std::string::npos) << got;
  EXPECT_EQ(emu.counters().requests, 0u) << "a HEAD made the printer work";
}

TEST(HttpSafety, StoppingAnswersTheCallsUnderWayAndRefusesTheQueued) {
  emulator::Emulator emu;
  emu.setPrintTime(std::chrono::milliseconds(600));
  HttpWorld w;
  w.Start({w.On(emu)});
  ASSERT_EQ(w.Get("/printers/p1/status").status, 200);  // connected
  Reply running, queued;
  std::thread a([&] { running = w.Post("/printers/p1/cash", R"({"direction":"in","amount":"5.00"})"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::thread b([&] { queued = w.Post("/printers/p1/cash", R"({"direction":"in","amount":"7.00"})"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  w.Stop();
  a.join();
  b.join();
  // The cash that went in is answered as done: a till that saw only a
  // closed connection would book it again.
  EXPECT_EQ(running.status, 200) << running.body;
  EXPECT_EQ(queued.status, 503) << queued.body;
  EXPECT_NE(queued.body.find("stopping"), std::string::npos);
  EXPECT_EQ(emu.executions(70), 1u);
}

}  // namespace
}  // namespace orbantis::test
