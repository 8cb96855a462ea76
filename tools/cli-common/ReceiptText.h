// What both command-line clients (orbantis-cli on the bus, orbantis-cli.exe
// through COM) say about whole receipts: the answer of printReceipt and
// getReceipt for a person, and the "journal" subcommand, which reads the
// receipt journal of this user without the server. Kept in one place so
// that a till's script reads the same lines on either platform.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orbantis::cli {

// The lines that tell a person what became of a receipt: its number and
// totals when it printed, what was wrong with a refused document (nothing
// was sent), else its state, its code and the message that says what to do.
std::vector<std::string> ReceiptAnswerLines(int code, const std::string& answerJson);

// journal [--key KEY | --day YYYY-MM-DD]: one receipt, or one day's
// receipts (today when neither is given).
struct JournalRequest {
  std::string key;
  std::string day;
};

// Reads the words after "journal". False, with the reason, for a usage error.
bool ParseJournalWords(const std::vector<std::string>& words, JournalRequest* request, std::string* error);

// Reads the journal at path (Journal::DefaultPath() when empty) and writes
// what it holds through out; trouble goes through err. The exit status: 0
// shown, 1 no journal yet or no receipt under the key, 2 the journal cannot
// be read.
int ShowJournal(const JournalRequest& request, const std::function<void(const std::string&)>& out,
                const std::function<void(const std::string&)>& err, const std::string& path = {});

}  // namespace orbantis::cli
