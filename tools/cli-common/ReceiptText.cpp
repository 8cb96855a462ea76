/*
 * Turns receipt-service answers, given as JSON text, into plain text lines for the command line,
 * and reads the words of the journal command. ReceiptAnswerLines formats one answer according to
 * its code. ParseJournalWords fills a JournalRequest from --key or --day. ShowJournal opens the
 * journal at the given path, or the default one, and either shows one receipt by key (its lines,
 * then the whole answer indented) or lists a day's receipts, today's if no day was given. It
 * writes through the out and err callbacks and returns 0 on success, 1 when there is no journal
 * file or the key is not found, and 2 when the path or the journal cannot be read.
 */
#include "ReceiptText.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "journal/Days.h"
#include "journal/Journal.h"
#include "receipts/ReceiptService.h"
#include "uErrLog/LogFiles.h"

namespace orbantis::cli {

namespace {

using nlohmann::json;

// A member as text: strings as they are, numbers in decimal, anything else
// (missing, null, a boolean) empty.
std::string field(const json& o, const char* name) {
  // Anything that is not an object gives empty text, so callers can pass members that may be
  // missing or of another type.
  if (!o.is_object()) return {};
  const auto it = o.find(name);
  if (it == o.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  // Other numbers are truncated toward zero: 12.9 gives "12".
  if (it->is_number()) return std::to_string(static_cast<long long>(it->get<double>()));
  return {};
}

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

json parsed(const std::string& text) {
  // Parsing without exceptions turns bad text into a non-object, so it is replaced by an empty
  // object and every later field() lookup gives empty text instead of throwing.
  json j = json::parse(text, nullptr, false);
  return j.is_object() ? j : json::object();
}

}  // namespace

std::vector<std::string> ReceiptAnswerLines(int code, const std::string& answerJson) {
  const json a = parsed(answerJson);
  const std::string key = field(a, "key");
  std::vector<std::string> lines;
  if (code == receipts::RECEIPT_PRINTED) {
    const json totals = a.value("totals", json::object());
    std::string line = "receipt " + key + " printed: number " + field(a, "receiptNumber") + " (global " +
                       field(a, "globalNumber") + ") on " + field(a, "printer") + ", total " +
                       field(totals, "subtotal") + ", paid " + field(a, "paid") + ", change " + field(a, "change");
    if (!field(a, "printerDateTime").empty()) line += ", at " + field(a, "printerDateTime");
    lines.push_back(line);
    if (a.value("repeated", false) == true) lines.push_back("  printed before under this key; it was not printed again");
    if (a.value("reconciled", false) == true) lines.push_back("  " + field(a, "message"));
  } else if (code == receipts::RECEIPT_BAD_DOCUMENT) {
    lines.push_back("receipt refused; nothing was sent to the printer:");
    const json errors = a.value("errors", json::array());
    // If errors is not an array, the loop runs over an empty one and only the heading line is
    // shown.
    for (const json& e : errors.is_array() ? errors : json::array()) {
      // An error with no path, no value and rule "required" gives "  (the document): required".
      const std::string path = field(e, "path").empty() ? "(the document)" : field(e, "path");
      const std::string value = field(e, "value");
      lines.push_back("  " + path + (value.empty() ? std::string() : " = " + value) + ": " + field(e, "rule"));
    }
  } else {
    lines.push_back("receipt " + key + " " + field(a, "state") + " (" + std::to_string(code) +
                    "): " + field(a, "message"));
  }
  return lines;
}

bool ParseJournalWords(const std::vector<std::string>& words, JournalRequest* request, std::string* error) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Only one of --key or --day is accepted, once: when either is already set, a second option
    // falls to the error branch. An option given last with no value also falls there.
    if (words[i] == "--key" && i + 1 < words.size() && request->key.empty() && request->day.empty()) {
      request->key = words[++i];
    } else if (words[i] == "--day" && i + 1 < words.size() && request->key.empty() && request->day.empty()) {
      // The day is checked before it is consumed, so a bad day leaves request->day empty.
      const std::string problem = journal::DayProblem(words[i + 1]);
      if (!problem.empty()) {
        *error = "journal --day: " + problem;
        return false;
      }
      request->day = words[++i];
    } else {
      *error = "journal takes --key KEY or --day YYYY-MM-DD (not \"" + words[i] + "\").";
      return false;
    }
  }
  return true;
}

int ShowJournal(const JournalRequest& request, const std::function<void(const std::string&)>& out,
                const std::function<void(const std::string&)>& err, const std::string& given) {
  std::string path = given;
  try {
    // Finding the default path can throw; that is reported and returns 2.
    if (path.empty()) path = journal::Journal::DefaultPath();
  } catch (const std::exception& e) {
    err(std::string("orbantis-cli: ") + e.what());
    return 2;
  }
  // Opening would create an empty journal: say where it will be instead.
  if (!FileExists(path)) {
    err("orbantis-cli: there is no receipt journal at " + path +
        " yet; receipts printed with printReceipt (orbantis-cli receipt) are recorded there.");
    return 1;
  }
  try {
    journal::Journal journal(path);
    receipts::ReceiptService service(journal);
    if (!request.key.empty()) {
      const receipts::Outcome outcome = service.Get(request.key);
      for (const std::string& line : ReceiptAnswerLines(outcome.code, outcome.json)) out(line);
      // Text that is not valid UTF-8 is replaced rather than making dump throw.
      out(parsed(outcome.json).dump(4, ' ', false, json::error_handler_t::replace));
      return outcome.code == receipts::RECEIPT_NOT_FOUND ? 1 : 0;
    }
    const std::string day = request.day.empty() ? journal::Today() : request.day;
    const json list = parsed(service.Day(day));
    const json receiptsOfDay = list.value("receipts", json::array());
    // If the answer has no receipts member, the count is 0 and no lines follow.
    out("receipts of " + day + ": " + std::to_string(receiptsOfDay.size()));
    for (const json& r : receiptsOfDay) {
      const json totals = r.value("totals", json::object());
      // A receipt that has no numbers yet shows "number - (global -)" instead of blank gaps.
      out("  " + field(r, "key") + "  " + field(r, "state") + "  number " + orDash(field(r, "receiptNumber")) +
          " (global " + orDash(field(r, "globalNumber")) + ")  total " + orDash(field(totals, "subtotal")) +
          "  accepted " + field(r, "accepted") + "  attempt " + field(r, "attempt"));
    }
    return 0;
  } catch (const std::exception& e) {
    // Failures while opening or reading the journal end here with code 2.
    err(std::string("orbantis-cli: the receipt journal cannot be read: ") + e.what());
    return 2;
  }
}

}  // namespace orbantis::cli
