#include "http/PrinterCalls.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "foundation/CodePage.h"
#include "http/PrinterWorker.h"
#include "printer_model/StatusBits.h"
#include "receipts/ReceiptService.h"
#include "logo/qt/LogoPicture.h"
#include "uORBANTIS/LogoTransfer.h"

namespace orbantis::http::calls {

using nlohmann::json;

namespace {

std::string Utf8(const WideString& s) { return WideToUtf8(s); }

// Runs a command row; the answers go to out (as many as asked for). An error
// answer when the command did not succeed.
std::optional<Answer> Run(TKELMORA& p, const std::string& row, const std::vector<std::string>& in,
                          std::size_t answers, std::vector<std::string>& out) {
  WideStrings win, wout(answers);
  for (const auto& v : in) win.push_back(Utf8ToWide(v));
  const std::int32_t code = p.CommandMethod(row, win, wout);
  out.clear();
  for (const auto& v : wout) out.push_back(Utf8(v));
  if (code != 0) return PrinterError(p, code);
  return std::nullopt;
}

// The six status bytes of the last answer, "80 80 C0 80 86 9A".
std::string StatusHex(TFP_ZORVIK& model) {
  std::string hex;
  for (int b = 0; b < 6; ++b) {
    char h[4];
    std::snprintf(h, sizeof h, "%s%02X", b ? " " : "", model.StatusByte(b));
    hex += h;
  }
  return hex;
}

json Groups(const std::vector<std::string>& values, std::size_t first) {
  json g = json::object();
  for (int i = 0; i < 6; ++i) g[std::string(1, char('A' + i))] = TrimSpaces(values.at(first + i));
  return g;
}

int Int(const std::string& s) {
  try {
    return std::stoi(TrimSpaces(s));
  } catch (...) {
    return 0;
  }
}

// The printer answers amounts in its own form ("12.5", "+0.00"); the API
// gives them with two decimals.
std::string Money(const std::string& s) {
  char* end = nullptr;
  const std::string t = TrimSpaces(s);
  const double v = std::strtod(t.c_str(), &end);
  if (t.empty() || *end) return t;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

json MoneyGroups(const std::vector<std::string>& values, std::size_t first) {
  json g = Groups(values, first);
  for (auto& [k, v] : g.items()) v = Money(v.get<std::string>());
  return g;
}

// "2026-12-13T09:30:05" from the day, month, year, hours, minutes and
// seconds a clock read gave (a two-digit year is of this century).
std::string IsoTime(const std::vector<std::string>& v) {
  char buf[32];
  const int year = Int(v.at(2));
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year < 100 ? 2000 + year : year, Int(v.at(1)),
                Int(v.at(0)), Int(v.at(3)), Int(v.at(4)), Int(v.at(5)));
  return buf;
}

std::optional<std::time_t> TimeOf(const std::string& iso) {
  std::tm tm {};
  if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // Both times are the printer's own clock: compared as they read, with no
  // time zone or summer time of this machine between them.
  return timegm(&tm);
}

// What a status bit means for the person at the till, and what to do.
struct HealthBit {
  int byte, bit;
  const char* what;
  const char* level;  // "error": the printer cannot work so; "warning": it can, for now
  const char* text;
};
constexpr HealthBit kHealthBits[] = {
    {2, 0, "paper-out", "error", "The printer is out of paper: put in a new roll."},
    {0, 6, "cover-open", "error", "The printer's cover is open: close it."},
    {0, 4, "mechanism", "error", "The printing mechanism has failed: call the service technician."},
    {2, 2, "journal-full", "error", "The electronic journal is full: print the Z report."},
    {4, 4, "fiscal-memory-full", "error",
     "The fiscal memory is full: the printer can close no more days. Call the service technician."},
    {4, 0, "fiscal-memory-error", "error", "The fiscal memory failed to take a record: call the service technician."},
    {5, 0, "fiscal-memory-read-only", "error", "The fiscal memory is read-only: call the service technician."},
    {5, 5, "fiscal-memory-read-error", "error", "The fiscal memory cannot be read: call the service technician."},
    {5, 2, "last-closure", "error", "The last Z closure did not complete: call the service technician."},
    {1, 4, "memory-failure", "error", "The printer's working memory failed at power-on: call the service technician."},
    {1, 2, "memory-cleared", "warning", "The printer's working memory was cleared: check the day's totals."},
    {2, 1, "paper-low", "warning", "The paper is running out: have a new roll ready."},
    {2, 4, "journal-low", "warning", "The electronic journal is nearly full: print the Z report soon."},
    {4, 3, "fiscal-memory-low", "warning",
     "The fiscal memory has room for 30 closures or fewer: call the service technician in good time."},
    {0, 2, "clock", "warning", "The printer's clock needs setting."},
    {1, 3, "battery", "warning", "The printer's battery is low: call the service technician."},
    {1, 5, "drawer-open", "warning", "The cash drawer is open."},
};

}  // namespace

int ReceiptStatus(int code) {
  switch (code) {
    case receipts::RECEIPT_PRINTED: return 200;
    case receipts::RECEIPT_BAD_DOCUMENT: return 400;
    case receipts::RECEIPT_KEY_REUSED: return 409;
    case receipts::RECEIPT_CANCELLED: return 422;
    case receipts::RECEIPT_FAILED: return 422;
    case receipts::RECEIPT_PENDING: return 504;
    case receipts::RECEIPT_ATTENTION: return 409;
    case receipts::RECEIPT_JOURNAL: return 500;
    case receipts::RECEIPT_NOT_FOUND: return 404;
    default: return 500;
  }
}

Answer Identity(TKELMORA& p, const std::string& id) {
  std::vector<std::string> diag, tax, tinVrn, line, fm;
  if (auto e = Run(p, "CMD_90_0_0", {}, 5, diag)) return *e;
  if (auto e = Run(p, "CMD_99_0_0", {}, 2, tinVrn)) return *e;
  if (auto e = Run(p, "CMD_97_0_0", {}, 6, tax)) return *e;
  json header = json::array(), footer = json::array();
  for (int item = 0; item < 8; ++item) {
    if (auto e = Run(p, "CMD_43_0_1", {"R" + std::to_string(item)}, 1, line)) return *e;
    (item < 6 ? header : footer).push_back(line.at(0));
  }
  json taxRates = Groups(tax, 0);
  for (auto& [k, v] : taxRates.items()) {
    std::string t = v.get<std::string>();
    if (!t.empty() && t.back() == '%') t.pop_back();
    v = Money(t);
  }
  // The fiscal memory's record counters; an older memory that cannot answer
  // them leaves the rest of the identity standing.
  json fiscalMemory = nullptr;
  if (!Run(p, "CMD_114_7", {"1"}, 9, fm))
    fiscalMemory = {{"closures", Int(fm.at(1))},
                    {"taxRateChanges", Int(fm.at(2))},
                    {"resets", Int(fm.at(3))},
                    {"headerChanges", Int(fm.at(4))}};
  return Answer::Json({{"id", id},
                       {"serial", TrimSpaces(diag.at(4))},
                       {"model", TrimSpaces(diag.at(0))},
                       {"firmware", TrimSpaces(diag.at(1))},
                       {"tin", TrimSpaces(tinVrn.at(0))},
                       {"vrn", TrimSpaces(tinVrn.at(1))},
                       {"taxRates", taxRates},
                       {"header", header},
                       {"footer", footer},
                       {"fiscalMemory", fiscalMemory}});
}

Answer Status(TKELMORA& p, const std::string& id) {
  std::vector<std::string> bytes, ft;
  if (auto e = Run(p, "CMD_74_0_1", {}, 6, bytes)) return *e;
  TFP_ZORVIK& model = *p.printer();
  const std::string hex = StatusHex(model);
  json bits = json::array();
  const auto& texts = StatusBitTexts();
  const auto& errors = ErrorStatusBits();
  for (int b = 0; b < 6; ++b) {
    // Bit 7 of every status byte is always set by the protocol; it says nothing.
    for (int k = 0; k < 7; ++k) {
      if (!(model.StatusByte(b) & (1u << k))) continue;
      bool error = false;
      for (const auto& eb : errors) error = error || (eb.byte == b && eb.bit == k);
      bits.push_back({{"byte", b}, {"bit", k}, {"text", WideToUtf8(texts[8 * b + k])}, {"error", error}});
    }
  }
  const std::uint8_t s2 = model.StatusByte(2);
  const std::string paper = (s2 & 1u) ? "out" : (s2 & 2u) ? "near end" : "ok";
  json health = json::array();
  for (const auto& h : kHealthBits)
    if (model.StatusByte(h.byte) & (1u << h.bit)) health.push_back({{"what", h.what}, {"level", h.level}, {"text", h.text}});
  // A printer out of paper or with its cover open refuses every command
  // with those bits, the reads below too: the status is wanted most then, so
  // a read refused leaves its part unknown (the open receipt from its bit).
  bool open = (s2 & 8u) != 0;
  json receipt = nullptr;
  if (auto e = Run(p, "CMD_76_0_0", {""}, 4, ft); !e) {
    open = TrimSpaces(ft.at(0)) == "1";
    if (open) receipt = {{"sales", Int(ft.at(1))}, {"amount", Money(ft.at(2))}, {"paid", Money(ft.at(3))}};
  } else if (PrinterSilent(p)) {
    return *e;
  }

  // The reads behind the rest of the health: what the printer cannot
  // answer is left null, unless it stopped answering altogether.
  std::vector<std::string> free, clock, last, groups;
  json fiscalMemoryFree = nullptr, printerDateTime = nullptr, lastRecord = nullptr;
  if (auto e = Run(p, "CMD_68_0_0", {}, 1, free); !e) fiscalMemoryFree = Int(free.at(0));
  else if (PrinterSilent(p)) return *e;
  if (auto e = Run(p, "CMD_62_0_1", {}, 6, clock); !e) printerDateTime = IsoTime(clock);
  else if (PrinterSilent(p)) return *e;
  if (auto e = Run(p, "CMD_86_0_1", {}, 6, last); !e) lastRecord = IsoTime(last);
  else if (PrinterSilent(p)) return *e;
  bool sales = false;
  if (auto e = Run(p, "CMD_65_0_0", {"0"}, 6, groups); !e) {
    for (const auto& g : groups) sales = sales || Money(g) != "0.00";
  } else if (PrinterSilent(p)) {
    return *e;
  }
  // A Z closure is due within 24 hours of the day's first sale; the printer
  // tells the last closure's time, so the time since it is what can be known.
  if (sales && printerDateTime.is_string() && lastRecord.is_string()) {
    const auto now = TimeOf(printerDateTime.get<std::string>()), then = TimeOf(lastRecord.get<std::string>());
    if (now && then && *now - *then > 24 * 3600)
      health.push_back({{"what", "day-open"},
                        {"level", "warning"},
                        {"text", "More than 24 hours have passed since the last Z closure, and there have been "
                                 "sales since: print the Z report."}});
  }
  bool ready = true;
  for (const auto& h : health) ready = ready && h["level"] != "error";
  return Answer::Json({{"id", id},
                       {"statusBytes", hex},
                       {"bits", bits},
                       {"receiptOpen", open},
                       {"receipt", receipt},
                       {"paper", paper},
                       {"ready", ready},
                       {"health", health},
                       {"fiscalMemoryFree", fiscalMemoryFree},
                       {"printerDateTime", printerDateTime},
                       {"lastFiscalRecordAt", lastRecord}});
}

Answer Receipt(TKELMORA& p, const std::string& document) {
  const receipts::Outcome outcome = p.PrintReceipt(document);
  return ReceiptAnswer(outcome.code, outcome.json);
}

Answer ReceiptAnswer(std::int32_t code, const std::string& answer) {
  json body = json::parse(answer, nullptr, false);
  if (!body.is_object()) body = {{"code", code}, {"state", "failed"}, {"message", answer}};
  // Errors carry the API's three fields beside the receipt answer's own. A
  // receipt the printer refused brings its plain sentence, its field and the
  // whole text (detail); the others say it all in their message.
  if (code != 0) {
    if (!body.contains("text")) body["text"] = body.value("message", std::string());
    if (!body.contains("field")) {
      body["field"] = "";
      if (body.contains("errors") && body["errors"].is_array() && !body["errors"].empty())
        body["field"] = body["errors"][0].value("path", std::string());
    }
  }
  return Answer::Json(body, ReceiptStatus(code));
}

namespace {

// The payment modes in the order the day's payment totals (110) answer them,
// by the letters a receipt document pays with.
constexpr const char* kPaymentModes[] = {"P", "N", "D", "C", "I", "J", "K", "L"};
constexpr int kOperators = 16;

// The day since the last Z closure, from reads only (nothing is printed):
// the payments by mode, the closure the day will get and the last receipt's
// overall number (110), the sales by tax group (65), the drawer (70 with
// nothing moved; null while a receipt is open, when the printer takes no cash
// movement) and the fiscal receipts of the day (the operators' counters, 112).
std::optional<Answer> ReadDay(TKELMORA& p, json& day) {
  std::vector<std::string> payments, groups, drawer, op;
  if (auto e = Run(p, "CMD_110_0", {}, 10, payments)) return e;
  if (auto e = Run(p, "CMD_65_0_0", {"0"}, 6, groups)) return e;
  json byMode = json::object();
  for (int m = 0; m < 8; ++m) byMode[kPaymentModes[m]] = Money(payments.at(static_cast<std::size_t>(m)));
  int receipts = 0;
  for (int n = 1; n <= kOperators; ++n) {
    if (auto e = Run(p, "CMD_112_0", {std::to_string(n)}, 11, op)) return e;
    receipts += Int(op.at(0));
  }
  std::vector<std::string> last;
  json lastRecord = nullptr;
  if (auto e = Run(p, "CMD_86_0_1", {}, 6, last); !e) lastRecord = IsoTime(last);
  else if (PrinterSilent(p)) return e;
  json cash = nullptr;
  if (auto e = Run(p, "CMD_70_0_0", {"0"}, 4, drawer); !e)
    cash = {{"inDrawer", Money(drawer.at(1))}, {"in", Money(drawer.at(2))}, {"out", Money(drawer.at(3))}};
  else if (PrinterSilent(p))
    return e;
  day = {{"closure", Int(payments.at(8))},
         {"receiptCount", receipts},
         {"lastReceiptNumber", Int(payments.at(9))},
         {"payments", byMode},
         {"totals", MoneyGroups(groups, 0)},
         {"cash", cash},
         {"lastFiscalRecordAt", lastRecord}};
  return std::nullopt;
}

}  // namespace

Answer Day(TKELMORA& p, const std::string& id) {
  json day;
  if (auto e = ReadDay(p, day)) return *e;
  day["id"] = id;
  return Answer::Json(day);
}

Answer DailyReport(TKELMORA& p, bool zReport) {
  // Read before the report: a Z closure starts a new day at zero. The
  // report is the day's closure: a read the printer refuses only leaves the
  // day's figures out of the answer; a printer that stopped answering ends it.
  json day = json::object();
  if (auto e = ReadDay(p, day)) {
    if (PrinterSilent(p)) return *e;
    day = json::object();
  }
  std::vector<std::string> out;
  if (auto e = Run(p, "CMD_69_0_0", {zReport ? "0" : "2", "", ""}, 7, out)) return *e;
  day["closure"] = Int(out.at(0));
  day["totals"] = MoneyGroups(out, 1);
  return Answer::Json(day);
}

Answer Cash(TKELMORA& p, bool in, const std::string& amount) {
  std::vector<std::string> out;
  if (auto e = Run(p, "CMD_70_0_0", {in ? amount : "-" + amount}, 4, out)) return *e;
  return Answer::Json({{"done", TrimSpaces(out.at(0)) == "P"},
                       {"cashInDrawer", Money(out.at(1))},
                       {"cashIn", Money(out.at(2))},
                       {"cashOut", Money(out.at(3))}});
}

Answer GetDateTime(TKELMORA& p) {
  std::vector<std::string> out;
  if (auto e = Run(p, "CMD_62_0_1", {}, 6, out)) return *e;
  return Answer::Json({{"datetime", IsoTime(out)}});
}

Answer SetDateTime(TKELMORA& p, const std::string& dt) {
  // YYYY-MM-DDTHH:MM:SS, checked by the caller.
  const std::string date = dt.substr(8, 2) + "-" + dt.substr(5, 2) + "-" + dt.substr(2, 2);
  const std::string time = dt.substr(11, 8);
  std::vector<std::string> out;
  if (auto e = Run(p, "CMD_61_0_0", {date, time}, 0, out)) return *e;
  return GetDateTime(p);
}

Answer Raw(TKELMORA& p, int command, const std::string& data) {
  WideString input = Utf8ToWide(data), output;
  const bool ok = p.CUSTOM_CMD(command, input, output);
  const std::string hex = p.printer() ? StatusHex(*p.printer()) : std::string();
  // A command the printer refused is still an answer the caller asked for;
  // only a printer that does not answer is an error of the call.
  if (!ok && PrinterSilent(p)) return PrinterError(p, p.GetLastErrorCode());
  return Answer::Json({{"command", command},
                       {"ok", ok},
                       {"data", Utf8(output)},
                       {"statusBytes", hex},
                       {"code", ok ? 0 : p.GetLastErrorCode()},
                       {"text", ok ? std::string() : Utf8(p.GetLastErrorMessage())}});
}

namespace {

// The HTTP routes send and take pictures in their bodies: no files.
logo::QtPictureFiles gNoFiles;

logo::LogoTransfer TransferFor(TKELMORA& p, Task& task) {
  logo::LogoTransfer transfer(gNoFiles, p.printer(), nullptr);
  transfer.setObserver({[&task](int position) { task.Progress(position * 100 / logo::kLogoRows, "logo rows"); }, {}});
  return transfer;
}

}  // namespace

Answer GetLogo(TKELMORA& p, Task& task) {
  auto transfer = TransferFor(p, task);
  if (!transfer.readLogoRows()) return PrinterError(p, p.GetLastErrorCode());
  const QImage logo = logo::ToImage(transfer.picture()).copy(0, 0, logo::kLogoDots, logo::kLogoRows);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!logo.save(&buffer, "PNG")) return Answer::Refused(500, "The logo could not be made into a PNG picture.");
  Answer a;
  a.contentType = "image/png";
  a.bytes.assign(png.constData(), static_cast<std::size_t>(png.size()));
  return a;
}

Answer PutLogo(TKELMORA& p, const std::string& picture, Task& task) {
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(picture.data()), static_cast<int>(picture.size())))
    return Answer::Refused(415, "The body is not a BMP, PNG or JPEG picture.", "body");
  auto transfer = TransferFor(p, task);
  // The picture goes on a white canvas of the logo's size, top left, as the
  // logo form places a loaded file.
  QImage canvas = logo::BlankPicture();
  {
    const QImage normal = logo::NormalizePicture(image);
    for (int y = 0; y < std::min(normal.height(), canvas.height()); ++y)
      for (int x = 0; x < std::min(normal.width(), canvas.width()); ++x)
        logo::SetColourValue(canvas, x, y, logo::ColourValue(normal, x, y));
  }
  transfer.setPicture(logo::ToPixels(canvas));
  if (!transfer.writeLogoRows()) return PrinterError(p, p.GetLastErrorCode());
  return Answer::Json({{"rows", logo::kLogoRows}});
}

}  // namespace orbantis::http::calls
