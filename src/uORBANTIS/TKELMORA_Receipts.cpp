// Whole receipts on an automation object (printReceipt, getReceipt) and the
// settling of unfinished ones when a printer connects: the builds that have
// the receipt journal (SQLite).
#include <mutex>

#include <nlohmann/json.hpp>

#include "foundation/CodePage.h"
#include "journal/Journal.h"
#include "receipts/ReceiptService.h"
#include "uErrLog/LogFiles.h"
#include "uErrLog/SystemLog.h"
#include "uORBANTIS/TKELMORA.h"

namespace orbantis {

namespace {
// This lock guards gReceipts and gJournal together, so every object of the process sees one
// receipt service, whether installed by SetReceipts or opened by Receipts.
std::mutex gReceiptsLock;
std::shared_ptr<receipts::ReceiptService> gReceipts;
std::unique_ptr<journal::Journal> gJournal;  // the one Receipts() opened itself
}  // namespace

// An installed service replaces any earlier one, and Receipts returns it without touching the
// default journal; installing nullptr lets the next Receipts(true) open the default journal again.
void TKELMORA::SetReceipts(std::shared_ptr<receipts::ReceiptService> service) {
  std::lock_guard<std::mutex> guard(gReceiptsLock);
  gReceipts = std::move(service);
}

// Returns the installed service first. Otherwise it opens the journal at its default path and
// builds a service on it. If that throws, the reason goes to error and nullptr is returned, and
// gReceipts stays empty so the next call tries again.
std::shared_ptr<receipts::ReceiptService> TKELMORA::Receipts(bool createIfMissing, std::string* error) {
  std::lock_guard<std::mutex> guard(gReceiptsLock);
  if (gReceipts) return gReceipts;
  try {
    const std::string path = journal::Journal::DefaultPath();
    // With createIfMissing false and no journal file (a till that never printed a whole receipt),
    // nothing is created: settleUnfinishedReceipts and clearForOpening then see nullptr and do
    // nothing.
    if (!createIfMissing && !FileExists(path)) return nullptr;
    gJournal = std::make_unique<journal::Journal>(path);
    gReceipts = std::make_shared<receipts::ReceiptService>(
        *gJournal, [](const std::string& text) { ReportToSystemLog(SystemEvent::ReceiptNeedsAPerson, text); });
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return nullptr;
  }
  return gReceipts;
}

// Needs a printer object, since FDORRIK is used without a check.
void TKELMORA::settleUnfinishedReceipts() {
  // A journal that was never made has none.
  auto service = Receipts(false);
  if (!service) return;
  // Reconcile exchanges with the printer and overwrites its last error; saving these three values
  // and restoring them afterwards keeps the connect's own result as what the client reads.
  const std::int32_t code = FDORRIK->FLastErrorCode;
  const AnsiString text = FDORRIK->FLastErrorMessage;
  const AnsiString textBg = FDORRIK->FLastErrorMessage_BG;
  try {
    service->Reconcile(*FDORRIK, FPrinterSerial);
  } catch (const std::exception& e) {
    log(std::string("TPRAXOL.CONNECT_TO_PRINTER : settling unfinished receipts: ") + e.what());
  }
  FDORRIK->FLastErrorCode = code;
  FDORRIK->FLastErrorMessage = text;
  FDORRIK->FLastErrorMessage_BG = textBg;
}

// Proceeds (0) when there is no service, no printer object, or ClearForOpening answers
// RECEIPT_PRINTED. Any other answer is reported as OPEN_REFUSED_UNSETTLED with the service's
// message, whatever code the service gave.
std::int32_t TKELMORA::clearForOpening() {
  // A till that never printed a whole receipt has no journal: nothing to do.
  auto service = Receipts(false);
  if (!service || !FDORRIK) return 0;
  std::string message;
  const std::int32_t code = service->ClearForOpening(*FDORRIK, FPrinterSerial, message);
  if (code == receipts::RECEIPT_PRINTED) return 0;
  log("TKELMORA: a receipt's opening refused: " + message);
  receiptError(receipts::OPEN_REFUSED_UNSETTLED, nlohmann::json({{"message", message}}).dump());
  return receipts::OPEN_REFUSED_UNSETTLED;
}

// Example: {"message":"Bad","errors":[{"path":"items[0]","rule":"required"}]} becomes
// "Bad\r\nitems[0]: required". JSON that does not parse (no exception is raised) leaves "Receipt
// failed.".
void TKELMORA::receiptError(std::int32_t code, const std::string& answerJson) {
  // The last error and ON_ERROR carry the answer's message, as the other
  // methods carry theirs.
  std::string message = "Receipt failed.";
  const auto j = nlohmann::json::parse(answerJson, nullptr, false);
  if (j.is_object() && j.contains("message") && j["message"].is_string()) message = j["message"];
  if (j.is_object() && j.contains("errors") && j["errors"].is_array()) {
    for (const auto& e : j["errors"])
      message += "\r\n" + e.value("path", std::string()) + ": " + e.value("rule", std::string());
  }
  // The text is encoded in the Western code page whatever FCodePage holds, and it goes to the
  // printer object's last error or, without one, to the object's own.
  const AnsiString text = EncodeCodePage(Utf8ToWide(message), CP_WESTERN);
  if (FDORRIK) {
    FDORRIK->FLastErrorCode = code;
    FDORRIK->FLastErrorMessage = text;
  } else {
    FOwnErrorCode = code;
    FOwnErrorMessage = text;
  }
  fireLastError();
}

// A wrapper over PrintReceipt that converts UTF-16 to UTF-8 on the way in and back on the way out;
// the code is passed through unchanged.
std::int32_t TKELMORA::printReceipt(const WideString& document, WideString& answer) {
  const receipts::Outcome outcome = PrintReceipt(WideToUtf8(document));
  answer = Utf8ToWide(outcome.json);
  return outcome.code;
}

receipts::Outcome TKELMORA::PrintReceipt(const std::string& document) {
  receipts::Outcome outcome;
  try {
    std::string error;
    // An object with no printer does not create the journal to find out.
    auto service = Receipts(static_cast<bool>(FDORRIK), &error);
    // A key printed before is answered from the journal alone: its answer
    // must not depend on a port that is held or a printer switched off.
    std::optional<receipts::Outcome> stored;
    // Repeat runs before any printer check, so a key printed before gets its stored answer even on
    // an object with no printer.
    if (service) stored = service->Repeat(document, FCodePage);
    if (stored) {
      outcome = *stored;
    } else if (!FDORRIK) {
      throw NoPrinter();
    } else if (!service) {
      outcome = {receipts::RECEIPT_JOURNAL,
                 nlohmann::json({{"code", receipts::RECEIPT_JOURNAL},
                                 {"state", "unknown"},
                                 {"message", "The receipt journal cannot be opened (" + error +
                                                 "), so whether a receipt under this key was printed before "
                                                 "cannot be looked up, and nothing is sent to a printer without "
                                                 "it. Do not ring this sale again under a new key: mend the "
                                                 "journal, then send the same key again."}})
                     .dump()};
    } else {
      // If the connect did not read the serial, it is read here once. If that read fails too, the
      // result is RECEIPT_PENDING and nothing reaches Print.
      if (FPrinterSerial.empty()) {
        AnsiString name, fw, chk, sw, serial;
        if (FDORRIK->CMD_90_0_0(name, fw, chk, sw, serial) == 0) FPrinterSerial = WideToUtf8(fromPrinter(serial));
      }
      if (FPrinterSerial.empty()) {
        outcome = {receipts::RECEIPT_PENDING,
                   nlohmann::json({{"code", receipts::RECEIPT_PENDING},
                                   {"state", "pending"},
                                   {"message", "The printer does not tell its serial number, which the journal "
                                               "keeps with every receipt; check the link and connect again. "
                                               "Nothing was sent."}})
                       .dump()};
      } else {
        outcome = service->Print(*FDORRIK, FPrinterSerial, document, FCodePage);
      }
    }
  } catch (const std::exception& e) {
    // Every exception, NoPrinter included, becomes RECEIPT_FAILED carrying the exception's text.
    outcome = {receipts::RECEIPT_FAILED,
               nlohmann::json({{"code", receipts::RECEIPT_FAILED}, {"state", "failed"}, {"message", e.what()}}).dump()};
  }
  // On success only the printer object's error is cleared; without one, the object's own earlier
  // error stays.
  if (outcome.code != 0) receiptError(outcome.code, outcome.json);
  else if (FDORRIK) FDORRIK->SET_ERROR_MESSAGE(0);
  return outcome;
}

std::int32_t TKELMORA::getReceipt(const WideString& key, WideString& answer) {
  const receipts::Outcome outcome = GetReceipt(WideToUtf8(key));
  answer = Utf8ToWide(outcome.json);
  return outcome.code;
}

receipts::Outcome TKELMORA::GetReceipt(const std::string& key) {
  receipts::Outcome outcome;
  std::string error;
  // Passes true, since a lookup needs no printer: asking for a key creates the default journal if
  // it is missing.
  if (auto service = Receipts(true, &error)) {
    outcome = service->Get(key);
  } else {
    outcome = {receipts::RECEIPT_JOURNAL,
               nlohmann::json({{"code", receipts::RECEIPT_JOURNAL},
                               {"state", "unknown"},
                               {"message", "The receipt journal cannot be opened (" + error +
                                               "), so what became of this key is not known. Do not ring the sale "
                                               "again under a new key: mend the journal, then ask again."}})
                   .dump()};
  }
  if (outcome.code != 0) receiptError(outcome.code, outcome.json);
  return outcome;
}

}  // namespace orbantis
