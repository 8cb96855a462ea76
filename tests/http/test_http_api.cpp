// The API against the software printer, over a pty and over TCP: every
// route's main path, the request errors, the token and the origins.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>

#include <QBuffer>
#include <QImage>

#include "http/PrinterConfig.h"
#include "tests/http/HttpWorld.h"

namespace orbantis::test {
namespace {

using nlohmann::json;

class HttpRoutes : public ::testing::TestWithParam<bool> {};


TEST_P(HttpRoutes, EveryRouteDrivesTheSoftwarePrinter) {
  const bool tcp = GetParam();
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu, "p1", tcp)});

  auto list = w.Get("/printers");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.Json()["printers"][0]["id"], "p1");
  EXPECT_EQ(list.Json()["printers"][0]["serial"], nullptr) << "not connected yet";

  auto identity = w.Get("/printers/p1");
  ASSERT_EQ(identity.status, 200) << identity.body;
  EXPECT_EQ(identity.Json()["serial"], "OB00000001");
  EXPECT_EQ(identity.Json()["tin"], "100200300");
  EXPECT_EQ(identity.Json()["vrn"], "40012345A");
  EXPECT_EQ(identity.Json()["taxRates"]["A"], "18.00");
  EXPECT_EQ(identity.Json()["header"].size(), 6u);
  EXPECT_EQ(identity.Json()["footer"][0], "THANK YOU");
  EXPECT_EQ(w.Get("/printers").Json()["printers"][0]["serial"], "OB00000001");

  auto status = w.Get("/printers/p1/status");
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(status.Json()["paper"], "ok");
  EXPECT_EQ(status.Json()["receiptOpen"], false);
  bool fiscalMode = false;
  const json bits = status.Json()["bits"];
  for (const auto& b : bits) fiscalMode = fiscalMode || b["text"] == "If the printer is in fiscal mode";
  EXPECT_TRUE(fiscalMode) << status.body;

  // The printer's clock set and read back.
  auto set = w.Put("/printers/p1/datetime", R"({"datetime":"2030-01-02T03:04:05"})");
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(set.Json()["datetime"].get<std::string>().substr(0, 16), "2030-01-02T03:04");
  EXPECT_EQ(w.Get("/printers/p1/datetime").Json()["datetime"].get<std::string>().substr(0, 10), "2030-01-02");

  auto receipt = w.Post("/printers/p1/receipt", TwoLineReceipt("web-1"));
  ASSERT_EQ(receipt.status, 200) << receipt.body;
  EXPECT_EQ(receipt.Json()["state"], "printed");
  EXPECT_EQ(receipt.Json()["totals"]["subtotal"], "6.20");
  EXPECT_EQ(FiscalReceipts(emu), 1);

  auto again = w.Post("/printers/p1/receipt", TwoLineReceipt("web-1"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.Json()["repeated"], true) << again.body;
  EXPECT_EQ(FiscalReceipts(emu), 1) << "the same key printed twice";

  auto fromJournal = w.Get("/printers/p1/receipts/web-1");
  ASSERT_EQ(fromJournal.status, 200) << fromJournal.body;
  EXPECT_EQ(fromJournal.Json()["state"], "printed");
  auto day = w.Get("/printers/p1/receipts");
  ASSERT_EQ(day.status, 200) << day.body;
  ASSERT_EQ(day.Json()["receipts"].size(), 1u) << day.body;
  EXPECT_EQ(day.Json()["receipts"][0]["key"], "web-1");

  auto cash = w.Post("/printers/p1/cash", R"({"direction":"in","amount":"10.00"})");
  ASSERT_EQ(cash.status, 200) << cash.body;
  EXPECT_EQ(cash.Json()["done"], true);
  EXPECT_EQ(cash.Json()["cashIn"], "10.00");
  auto tooMuch = w.Post("/printers/p1/cash", R"({"direction":"out","amount":"9999.00"})");
  EXPECT_EQ(tooMuch.status, 200);
  EXPECT_EQ(tooMuch.Json()["done"], false) << "the printer refuses to pay out more than the drawer holds";

  auto raw = w.Post("/printers/p1/raw", R"({"command":90})");
  ASSERT_EQ(raw.status, 200) << raw.body;
  EXPECT_TRUE(raw.Json()["ok"].get<bool>());
  EXPECT_NE(raw.Json()["data"].get<std::string>().find("OB00000001"), std::string::npos) << raw.body;
  auto refusedRaw = w.Post("/printers/p1/raw", R"({"command":56})");  // close with no receipt open
  EXPECT_EQ(refusedRaw.status, 200);
  EXPECT_FALSE(refusedRaw.Json()["ok"].get<bool>());
  EXPECT_FALSE(refusedRaw.Json()["text"].get<std::string>().empty());

  // The logo there and back: the dots that went are the dots that came.
  auto put = w.Put("/printers/p1/logo", QuarterBlackPng(), {{"Content-Type", "image/png"}});
  ASSERT_EQ(put.status, 200) << put.body;
  auto logo = w.Get("/printers/p1/logo");
  ASSERT_EQ(logo.status, 200);
  EXPECT_EQ(logo.Header("content-type"), "image/png");
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(logo.body.data()), static_cast<int>(logo.body.size())));
  EXPECT_EQ(back.width(), 576);
  EXPECT_EQ(back.height(), 96);
  EXPECT_EQ(qGray(back.pixel(10, 10)), 0);
  EXPECT_EQ(qGray(back.pixel(400, 10)), 255);
  EXPECT_EQ(qGray(back.pixel(10, 80)), 255);

  // X report as a task, then the Z report.
  auto accepted = w.Post("/printers/p1/xreport?async=1");
  ASSERT_EQ(accepted.status, 202) << accepted.body;
  EXPECT_EQ(accepted.Header("location"), accepted.Json()["href"]);
  json task;
  for (int i = 0; i < 200; ++i) {
    task = w.Get(accepted.Json()["href"].get<std::string>()).Json();
    if (task["state"] == "done") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(task["state"], "done") << task.dump();
  EXPECT_EQ(task["status"], 200);
  EXPECT_EQ(task["result"]["totals"]["A"], "5.00");
  auto z = w.Post("/printers/p1/zreport");
  ASSERT_EQ(z.status, 200) << z.body;
  EXPECT_EQ(z.Json()["totals"]["B"], "1.20");
  EXPECT_EQ(emu.inspect([](const emulator::Printer& p) { return p.day().fiscalReceipts; }), 0) << "the Z report clears the day";
}

// The day counts every operator's receipts, and reads no drawer while a
// receipt is open (the printer takes no cash movement then, not even a read).
TEST(HttpDay, CountsEveryOperatorsReceiptsAndLeavesTheDrawerOutWhileAReceiptIsOpen) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu, "p1", false)});
  auto byOperator = [](const std::string& key, int op) {
    return R"({"key":")" + key + R"(","operator":{"code":)" + std::to_string(op) +
           R"(,"password":"0000","till":1},"items":[{"text":"Tea","taxGroup":"A","price":"2.00","unit":"cup"}],)"
           R"("payments":[{"mode":"D","amount":"2.00"}]})";
  };
  ASSERT_EQ(w.Post("/printers/p1/receipt", byOperator("op-1", 1)).status, 200);
  ASSERT_EQ(w.Post("/printers/p1/receipt", byOperator("op-16", 16)).status, 200);
  auto day = w.Get("/printers/p1/day");
  ASSERT_EQ(day.status, 200) << day.body;
  EXPECT_EQ(day.Json()["receiptCount"], 2) << day.body;
  EXPECT_EQ(day.Json()["payments"]["D"], "4.00") << day.body;
  EXPECT_EQ(day.Json()["cash"]["inDrawer"], "0.00") << day.body;

  // A receipt another program opened and left.
  ASSERT_TRUE(w.Post("/printers/p1/raw", R"({"command":48,"data":"1,0000,1"})").Json()["ok"].get<bool>());
  day = w.Get("/printers/p1/day");
  ASSERT_EQ(day.status, 200) << day.body;
  EXPECT_EQ(day.Json()["cash"], nullptr) << day.body;
  EXPECT_EQ(day.Json()["totals"]["A"], "4.00") << day.body;
}

// The status says in plain words what needs a person, errors first, and
// "ready" only while nothing stops the printer.
TEST(HttpStatus, HealthIsToldInPlainWordsFromTheBitsAndTheClosuresTime) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  auto whats = [](const json& status) {
    std::vector<std::string> all;
    for (const auto& h : status["health"]) all.push_back(h["level"].get<std::string>() + " " + h["what"].get<std::string>());
    return all;
  };
  auto fresh = w.Get("/printers/p1/status");
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  EXPECT_EQ(fresh.Json()["ready"], true);
  EXPECT_TRUE(fresh.Json()["health"].empty()) << fresh.body;
  EXPECT_GT(fresh.Json()["fiscalMemoryFree"].get<int>(), 30) << fresh.body;

  emu.faults().forceBit(emulator::StatusBit {2, 0}, true);  // no paper
  emu.faults().forceBit(emulator::StatusBit {4, 3}, true);  // room for 30 closures or fewer
  auto worn = w.Get("/printers/p1/status");
  ASSERT_EQ(worn.status, 200) << worn.body;
  EXPECT_EQ(worn.Json()["ready"], false);
  EXPECT_EQ(whats(worn.Json()), (std::vector<std::string> {"error paper-out", "warning fiscal-memory-low"})) << worn.body;
  EXPECT_EQ(worn.Json()["health"][0]["text"], "The printer is out of paper: put in a new roll.");
  emu.faults().releaseBit(emulator::StatusBit {2, 0});
  emu.faults().releaseBit(emulator::StatusBit {4, 3});

  // Two days after the last closure, no sale yet: nothing is due.
  const std::time_t later = std::time(nullptr) + 2 * 24 * 3600;
  std::tm tm {};
  localtime_r(&later, &tm);
  char when[40];
  std::strftime(when, sizeof when, R"({"datetime":"%Y-%m-%dT%H:%M:%S"})", &tm);
  ASSERT_EQ(w.Put("/printers/p1/datetime", when).status, 200);
  EXPECT_TRUE(w.Get("/printers/p1/status").Json()["health"].empty());
  // A sale then: the day it opens is already more than 24 hours after the
  // last closure.
  ASSERT_EQ(w.Post("/printers/p1/receipt", TwoLineReceipt("day-1")).status, 200);
  auto overdue = w.Get("/printers/p1/status");
  EXPECT_EQ(whats(overdue.Json()), (std::vector<std::string> {"warning day-open"})) << overdue.body;
  EXPECT_EQ(overdue.Json()["ready"], true) << "a warning does not stop the printer";
  ASSERT_EQ(w.Post("/printers/p1/zreport").status, 200);
  EXPECT_TRUE(w.Get("/printers/p1/status").Json()["health"].empty()) << "the Z closure ends the day";
}

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, HttpRoutes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Pty"; });

struct Refusal {
  const char* method;
  const char* target;
  const char* body;
  const char* contentType;
  int status;
  const char* field;
};

TEST(HttpErrors, BadRequestsGetTheirStatusAndNameTheField) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  const Refusal cases[] = {
      {"POST", "/printers/p1/receipt", "{\"key\": ", "application/json", 400, "body"},
      {"POST", "/printers/p1/receipt", "[1,2]", "application/json", 400, "body"},
      {"POST", "/printers/p1/receipt", "key=1", "application/x-www-form-urlencoded", 415, "body"},
      {"POST", "/printers/p1/cash", R"({"direction":"in","amount":12.5})", "application/json", 400, "/amount"},
      {"POST", "/printers/p1/cash", R"({"direction":"up","amount":"1.00"})", "application/json", 400, "/direction"},
      {"POST", "/printers/p1/cash", R"({"direction":"in","amount":"1.001"})", "application/json", 400, "/amount"},
      {"PUT", "/printers/p1/datetime", R"({"datetime":"2026-13-01T00:00:00"})", "application/json", 400, "/datetime"},
      {"POST", "/printers/p1/raw", R"({"command":"74"})", "application/json", 400, "/command"},
      {"POST", "/printers/p1/raw", R"({"command":74,"data":7})", "application/json", 400, "/data"},
      // Members the call does not take, and bodies where none is taken.
      {"POST", "/printers/p1/cash", R"({"direction":"in","amount":"1.00","ammount":"100.00"})", "application/json",
       400, "/ammount"},
      {"PUT", "/printers/p1/datetime", R"({"datetime":"2026-12-10T16:30:05","zone":"UTC"})", "application/json", 400,
       "/zone"},
      {"POST", "/printers/p1/raw", R"({"command":74,"text":"x"})", "application/json", 400, "/text"},
      {"POST", "/printers/p1/xreport", R"({"print":false})", "application/json", 400, "body"},
      {"POST", "/printers/p1/zreport", "{}", "application/json", 400, "body"},
      {"POST", "/printers/detect", R"({"ports":["/dev/ttyS0"]})", "application/json", 400, "body"},
      {"POST", "/printers/p1/receipt", R"({"key":"a"})", "application/json", 400, ""},  // a field of the document
      {"PUT", "/printers/p1/logo", "GIF89a", "image/gif", 415, "body"},
      {"PUT", "/printers/p1/logo", "not a picture", "image/png", 415, "body"},
      {"GET", "/printers/p1/status?timeout=0", "", "", 400, "timeout"},
      {"GET", "/printers/p1/status?async=maybe", "", "", 400, "async"},
      {"GET", "/printers/p1/receipts?day=10.12.2026", "", "", 400, "day"},
      {"GET", "/printers/p1/receipts?day=2026-02-30", "", "", 400, "day"},
      {"GET", "/printers/p1/receipts?day=2026-13-01", "", "", 400, "day"},
      {"GET", "/printers/p2", "", "", 404, "id"},
      {"GET", "/printers/p1/receipts/nothing-here", "", "", 404, "key"},
      {"GET", "/tasks/t999", "", "", 404, "id"},
      {"GET", "/etc/passwd", "", "", 404, ""},
      {"GET", "/printers/../etc/passwd", "", "", 404, ""},
      {"DELETE", "/printers/p1", "", "", 405, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.body);
    std::map<std::string, std::string> headers;
    if (*c.contentType) headers["Content-Type"] = c.contentType;
    const Reply r = Call(w.Port(), c.method, c.target, c.body, headers);
    EXPECT_EQ(r.status, c.status) << r.body;
    const json j = r.Json();
    ASSERT_TRUE(j.is_object()) << r.body;
    EXPECT_FALSE(j.value("text", std::string()).empty()) << r.body;
    if (*c.field) {
      EXPECT_EQ(j.value("field", std::string()), c.field) << r.body;
    }
  }
  EXPECT_EQ(FiscalReceipts(emu), 0);
  EXPECT_EQ(w.Get("/printers/p1/status").status, 200) << "the service keeps serving";
}

TEST(HttpErrors, AReceiptKeyAndItsHeaderMustAgree) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  auto differ = w.Post("/printers/p1/receipt", TwoLineReceipt("body-key"), {{"Idempotency-Key", "header-key"}});
  EXPECT_EQ(differ.status, 400);
  EXPECT_EQ(differ.Json()["field"], "/key");
  // The header alone gives the key.
  json doc = json::parse(TwoLineReceipt("x"));
  doc.erase("key");
  auto ok = w.Post("/printers/p1/receipt", doc.dump(), {{"Idempotency-Key", "from-header"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.Json()["key"], "from-header");
  EXPECT_EQ(w.Post("/printers/p1/receipt", doc.dump(), {{"Idempotency-Key", "from-header"}}).Json()["repeated"], true);
  EXPECT_EQ(FiscalReceipts(emu), 1);
}

// A receipt the printer refuses (a wrong operator password): the cashier's
// sentence in text, the document's field, and the whole account in detail.
TEST(HttpErrors, APrinterRefusalReadsAsOneSentenceWithItsFieldAndTheDetailBehind) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  json doc = json::parse(TwoLineReceipt("wrong-password"));
  doc["operator"]["password"] = "9999";
  const auto r = w.Post("/printers/p1/receipt", doc.dump());
  EXPECT_EQ(r.status, 422) << r.body;
  const json j = r.Json();
  const std::string text = j.value("text", "");
  EXPECT_EQ(text.rfind("The printer refused to open the receipt with this operator's code and password.", 0), 0u)
      << text;
  EXPECT_EQ(text.find("CMD_"), std::string::npos) << text;
  EXPECT_EQ(j.value("field", ""), "operator.password");
  EXPECT_NE(j.value("detail", "").find("CMD_48_0_0"), std::string::npos) << r.body;
  EXPECT_EQ(FiscalReceipts(emu), 0);
}

TEST(HttpAuth, EveryApiRouteNeedsTheWholeToken) {
  emulator::Emulator emu;
  HttpWorld w;
  http::ServiceOptions options;
  options.token = "s3cret-token-0123456789";
  options.origins = {"https://till.example"};
  w.Start({w.On(emu)}, options);

  struct Case {
    const char* authorization;
    int status;
  } cases[] = {{"", 401},
               {"Bearer ", 401},
               {"Bearer s3cret-token-012345678", 401},    // one character short
               {"Bearer s3cret-token-01234567890", 401},  // one character more
               {"Bearer S3CRET-TOKEN-0123456789", 401},
               {"Basic s3cret-token-0123456789", 401},
               {"Bearer s3cret-token-0123456789", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization);
    std::map<std::string, std::string> h;
    if (*c.authorization) h["Authorization"] = c.authorization;
    for (const char* target : {"/printers", "/printers/p1/status", "/printers/p1/receipts", "/tasks/t1"}) {
      const Reply r = w.Get(target, h);
      if (c.status == 401) {
        EXPECT_EQ(r.status, 401) << target;
        EXPECT_EQ(r.Header("www-authenticate"), "Bearer");
      } else {
        EXPECT_NE(r.status, 401) << target;
      }
    }
    EXPECT_EQ(w.Post("/printers/p1/xreport", {}, h).status, c.status == 401 ? 401 : 200);
  }
  // The page and the API's description hold no shop data.
  EXPECT_EQ(w.Get("/").status, 200);
  EXPECT_EQ(w.Get("/openapi.json").status, 200);
  EXPECT_EQ(w.Get("/favicon.ico").status, 200);

  // Origins: only the ones given get the CORS headers; a preflight from
  // another is refused.
  const std::map<std::string, std::string> good = {{"Authorization", "Bearer s3cret-token-0123456789"},
                                                   {"Origin", "https://till.example"}};
  EXPECT_EQ(w.Get("/printers", good).Header("access-control-allow-origin"), "https://till.example");
  auto other = good;
  other["Origin"] = "https://evil.example";
  EXPECT_EQ(w.Get("/printers", other).Header("access-control-allow-origin"), "");
  auto preflight = Call(w.Port(), "OPTIONS", "/printers/p1/receipt", {},
                        {{"Origin", "https://till.example"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_NE(preflight.Header("access-control-allow-headers").find("Idempotency-Key"), std::string::npos);
  EXPECT_EQ(Call(w.Port(), "OPTIONS", "/printers", {}, {{"Origin", "https://evil.example"}}).status, 403);
}

TEST(HttpPrinters, APortHeldByAnotherProgramIsAConflictThatSaysWho) {
  emulator::Emulator emu;
  HttpWorld w;
  auto config = w.On(emu);
  // Another program holds the port as the server would: exclusively.
  const int fd = ::open(config.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  w.Start({config});
  auto r = w.Get("/printers/p1/status");
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_NE(r.Json()["text"].get<std::string>().find("held by"), std::string::npos) << r.body;
  EXPECT_EQ(emu.counters().requests, 0u) << "nothing may be sent on a port another program holds";
  auto listed = w.Get("/printers").Json()["printers"][0];
  EXPECT_EQ(listed["lastError"]["code"], r.Json()["code"]);
  ::close(fd);
  EXPECT_EQ(w.Get("/printers/p1/status").status, 200) << "once freed, the next call connects";
}

TEST(HttpPrinters, APrinterThatStopsAnsweringIsATimeOutAndIsConnectedAgain) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  ASSERT_EQ(w.Get("/printers/p1/status").status, 200);
  emu.faults().setSilent(true);
  auto r = w.Get("/printers/p1/status");
  EXPECT_EQ(r.status, 504) << r.body;
  EXPECT_NE(r.Json()["text"].get<std::string>().find("Please check the link"), std::string::npos) << r.body;
  EXPECT_EQ(w.Get("/printers").Json()["printers"][0]["state"], "offline");
  emu.faults().setSilent(false);
  EXPECT_EQ(w.Get("/printers/p1/status").status, 200);
}

// A network printer serves one connection at a time: another service or
// till connected to it first leaves ours unanswered. That is told in words
// for a network printer (no cable or baud rate), and the journal, which
// needs only the serial number learned before, still answers at once.
TEST(HttpPrinters, ANetworkPrinterHeldByAnotherConnectionSaysSoAndTheJournalStillAnswers) {
  emulator::Emulator emu;
  HttpWorld w;
  const auto config = w.On(emu, "p1", /*tcp=*/true);
  http::ServiceOptions options;
  options.preparePrinter = [](TKELMORA& p) { p.SetAnswerWait(std::chrono::milliseconds(200)); };
  w.Start({config}, options);
  ASSERT_EQ(w.Post("/printers/p1/receipt", TwoLineReceipt("before")).status, 200);
  w.Stop();

  // Another program connects first and holds the printer.
  const int other = ConnectLoopback(config.port);
  ASSERT_GE(other, 0);
  w.Start({config}, options);
  // Known from before, not answered since: the list does not call it ready.
  const json listed = w.Get("/printers").Json()["printers"][0];
  EXPECT_EQ(listed["serial"], "OB00000001");
  EXPECT_EQ(listed["answered"], false);
  const Reply stored = w.Get("/printers/p1/receipts/before");
  EXPECT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(w.Get("/printers/p1/receipts").Json()["receipts"].size(), 1u);
  const Reply held = w.Get("/printers/p1/status");
  EXPECT_EQ(held.status, 504) << held.body;
  const std::string text = held.Json()["text"].get<std::string>();
  EXPECT_NE(text.find("127.0.0.1:" + std::to_string(config.port)), std::string::npos) << text;
  EXPECT_NE(text.find("one connection at a time"), std::string::npos) << text;
  EXPECT_EQ(text.find("baud"), std::string::npos) << text;
  ::close(other);
  EXPECT_EQ(w.Get("/printers/p1/status").status, 200) << "once the other connection is gone";
}

// A printer the service never reached: its journal read is answered at once
// and asks it in the background; once it answered, the read is served.
TEST(HttpPrinters, AJournalReadNeverWaitsForAPrinterNeverReached) {
  emulator::Emulator emu;
  HttpWorld w;
  w.Start({w.On(emu)});
  const Reply first = w.Get("/printers/p1/receipts");
  EXPECT_EQ(first.status, 503) << first.body;
  EXPECT_NE(first.Json()["text"].get<std::string>().find("try again in a moment"), std::string::npos) << first.body;
  Reply later;
  // Up to 30 s: the background connect may wait behind a sanitizer build's load.
  for (int i = 0; i < 1200 && (later = w.Get("/printers/p1/receipts")).status == 503; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(later.status, 200) << later.body;
}

TEST(HttpPrinters, PrintersNeverWaitForEachOther) {
  emulator::Emulator slow, quick;
  slow.setPrintTime(std::chrono::milliseconds(1500));
  HttpWorld w;
  w.Start({w.On(slow, "slow"), w.On(quick, "quick")});
  auto started = w.Post("/printers/slow/xreport?async=1");
  ASSERT_EQ(started.status, 202);
  // While the slow printer prints, the other answers; its answer comes
  // before the slow one's task is done.
  auto r = w.Get("/printers/quick/status");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(w.Get(started.Json()["href"].get<std::string>()).Json()["state"], "running");
}

// A raw command's data with a character the printer's code page cannot print
// is refused unsent, with the character named; a printer configured to
// replace prints "?" instead.
TEST(HttpPrinters, RawDataTheCodePageCannotPrintIsRefusedUnlessThePrinterReplaces) {
  emulator::Emulator refusingPrinter, replacingPrinter;
  HttpWorld w;
  auto replacing = w.On(replacingPrinter, "replacing");
  replacing.replaceUnmappable = true;
  w.Start({w.On(refusingPrinter, "refusing"), replacing});
  ASSERT_EQ(w.Get("/printers/refusing/status").status, 200);
  ASSERT_EQ(w.Post("/printers/refusing/raw", R"({"command":38})").status, 200);  // a non-fiscal receipt
  const auto sent = refusingPrinter.counters().requests;
  auto refused = w.Post("/printers/refusing/raw", R"({"command":42,"data":"Кафе"})");
  ASSERT_EQ(refused.status, 200) << refused.body;
  EXPECT_FALSE(refused.Json()["ok"].get<bool>());
  EXPECT_EQ(refused.Json()["code"], -4);
  EXPECT_EQ(refused.Json()["text"],
            "Parameter INPUT_STR holds U+041A, a character code page 1252 cannot print; nothing was sent to the "
            "printer. Write the text without it, or set replaceUnmappable to print \"?\" in its place.");
  EXPECT_EQ(refusingPrinter.counters().requests, sent) << "nothing reached the printer";

  const auto listed = w.Get("/printers").Json()["printers"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["replaceUnmappable"], false);
  EXPECT_EQ(listed[1]["replaceUnmappable"], true);
  ASSERT_EQ(w.Post("/printers/replacing/raw", R"({"command":38})").status, 200);
  auto replaced = w.Post("/printers/replacing/raw", R"({"command":42,"data":"Кафе"})");
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  EXPECT_TRUE(replaced.Json()["ok"].get<bool>()) << replaced.body;
  EXPECT_NE(replacingPrinter.paperText().find("????"), std::string::npos) << replacingPrinter.paperText();
}

TEST(HttpConfig, TheFileIsCheckedWholeAndNamesTheBadEntry) {
  const auto ok = http::ParsePrinters(R"({"printers":[
      {"id":"front","device":"/dev/ttyUSB0","baud":57600,"codePage":1251,"replaceUnmappable":true},
      {"id":"back","com":3},
      {"id":"bar","host":"192.168.1.40:4999"}]})");
  ASSERT_EQ(ok.size(), 3u);
  EXPECT_EQ(ok[0].baud, 57600);
  EXPECT_EQ(ok[0].codePage, 1251);
  EXPECT_TRUE(ok[0].replaceUnmappable);
  EXPECT_FALSE(ok[1].replaceUnmappable) << "the default refuses what the code page cannot print";
  EXPECT_EQ(ok[1].com, 3);
  EXPECT_EQ(ok[1].baud, 115200);
  EXPECT_EQ(ok[2].host, "192.168.1.40");
  EXPECT_EQ(ok[2].port, 4999);

  const std::pair<const char*, const char*> bad[] = {
      {R"({"printers":[{"id":"a b","com":1}]})", "printer 1, \"id\""},
      {R"({"printers":[{"id":".","com":1}]})", "printer 1, \"id\""},
      {R"({"printers":[{"id":"..","com":1}]})", "printer 1, \"id\""},
      {R"({"printers":[{"id":"a","com":1,"device":"/dev/x"}]})", "exactly one"},
      {R"({"printers":[{"id":"a","host":"nohostport"}]})", "\"host\""},
      {R"({"printers":[{"id":"a","host":"h:70000"}]})", "\"host\""},
      {R"({"printers":[{"id":"a","com":1,"baud":12345}]})", "\"baud\""},
      {R"({"printers":[{"id":"a","com":1,"codePage":437}]})", "\"codePage\""},
      {R"({"printers":[{"id":"a","com":1,"replaceUnmappable":"yes"}]})", "\"replaceUnmappable\""},
      {R"({"printers":[{"id":"a","com":1},{"id":"a","com":2}]})", "printer 2, \"id\""},
      {R"({"printers":[{"id":"a","com":1,"speed":9600}]})", "\"speed\""},
      {R"({"printers":{}})", "\"printers\" list"},
      {"not json", "not valid JSON"},
  };
  for (const auto& [text, says] : bad) {
    SCOPED_TRACE(text);
    try {
      http::ParsePrinters(text);
      ADD_FAILURE() << "accepted";
    } catch (const http::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orbantis::test
