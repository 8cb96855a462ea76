// What both command-line clients say about whole receipts and the journal:
// the lines for a person, read from real answers of the receipt service
// against the software printer, and the journal subcommand's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReceiptText.h"
#include "journal/Days.h"
#include "receipts/ReceiptFixture.h"
#include "uErrLog/LogFiles.h"

namespace orbantis::cli {
namespace {

// Holds what one ShowJournal call sent to each of its two line sinks, and its return status. The
// status stays -1 until the call returns.
struct Captured {
  std::vector<std::string> out, err;
  int status = -1;
};

// Sends each stdout line and each stderr line to its own list, so a test can check which stream a
// message went to.
Captured showJournal(const JournalRequest& request, const std::string& path) {
  Captured c;
  c.status = ShowJournal(
      request, [&](const std::string& line) { c.out.push_back(line); },
      [&](const std::string& line) { c.err.push_back(line); }, path);
  return c;
}

// Ends each line with a newline, so a failure message shows all of the output. An empty list gives
// "".
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(ReceiptText, PrintedRepeatedAndTheJournalAgreeWithTheService) {
  emulator::Emulator emu;
  auto model = test::ModelOn(emu);
  test::ProgramItem7(*model);
  test::ReceiptWorld world;
  const auto first = world.service->Print(*model, test::kSerial, test::TenItemReceipt("till7-1"));
  ASSERT_EQ(first.code, receipts::RECEIPT_PRINTED) << first.json;
  std::vector<std::string> lines = ReceiptAnswerLines(first.code, first.json);
  ASSERT_EQ(lines.size(), 1u) << joined(lines);
  // rfind(prefix, 0) == 0 means the line starts with the prefix. Only the start is compared
  // because the line ends with the print time.
  EXPECT_EQ(lines[0].rfind("receipt till7-1 printed: number 1 (global 1) on OB00000001, total 29.32, paid 40.00, "
                           "change 10.68, at ",
                           0),
            0u)
      << lines[0];

  // The same key printed again gives an answer with two lines. The first is the usual one and the
  // second says the receipt was not printed again.
  const auto again = world.service->Print(*model, test::kSerial, test::TenItemReceipt("till7-1"));
  lines = ReceiptAnswerLines(again.code, again.json);
  ASSERT_EQ(lines.size(), 2u) << joined(lines);
  EXPECT_EQ(lines[1], "  printed before under this key; it was not printed again");

  // The journal sits under the world's folder at state/journal.sqlite. Here the test reads back
  // what the two prints left in it.
  const std::string path = world.dir.Path() + "state/journal.sqlite";
  Captured byKey = showJournal({"till7-1", ""}, path);
  EXPECT_EQ(byKey.status, 0) << joined(byKey.err);
  ASSERT_GE(byKey.out.size(), 2u);
  EXPECT_EQ(byKey.out[0].rfind("receipt till7-1 printed: number 1 (global 1)", 0), 0u) << byKey.out[0];
  EXPECT_NE(joined(byKey.out).find("\"state\": \"printed\""), std::string::npos) << joined(byKey.out);

  // An empty request lists today's receipts as a count line followed by one line per receipt. The
  // repeated print added no second entry, so the count is 1.
  Captured today = showJournal({}, path);
  EXPECT_EQ(today.status, 0) << joined(today.err);
  ASSERT_EQ(today.out.size(), 2u) << joined(today.out);
  EXPECT_EQ(today.out[0], "receipts of " + journal::Today() + ": 1");
  EXPECT_EQ(today.out[1].rfind("  till7-1  printed  number 1 (global 1)  total 29.32  accepted ", 0), 0u)
      << today.out[1];

  // An unknown key makes ShowJournal return 1, and its first stdout line carries the code -8.
  Captured unknown = showJournal({"nope", ""}, path);
  EXPECT_EQ(unknown.status, 1);
  ASSERT_FALSE(unknown.out.empty());
  EXPECT_NE(unknown.out[0].find("(-8)"), std::string::npos) << unknown.out[0];

  // A day with no receipts is still a success: status 0 and a count of 0.
  Captured otherDay = showJournal({"", "2001-01-01"}, path);
  EXPECT_EQ(otherDay.status, 0);
  EXPECT_EQ(joined(otherDay.out), "receipts of 2001-01-01: 0\n");
}

TEST(ReceiptText, ARefusedDocumentNamesEveryFaultAndSaysNothingWasSent) {
  test::ReceiptWorld world;
  emulator::Emulator emu;
  auto model = test::ModelOn(emu);
  std::string document = test::TenItemReceipt("bad-1");
  // The find includes the quotes, so the 6 characters "2.40" become "2,40". The service then
  // refuses the document before printing and names the field by its path, items[0].price.
  document.replace(document.find("\"2.40\""), 6, "\"2,40\"");
  const auto refused = world.service->Print(*model, test::kSerial, document);
  ASSERT_EQ(refused.code, receipts::RECEIPT_BAD_DOCUMENT) << refused.json;
  const std::vector<std::string> lines = ReceiptAnswerLines(refused.code, refused.json);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "receipt refused; nothing was sent to the printer:");
  EXPECT_EQ(lines[1].rfind("  items[0].price", 0), 0u) << lines[1];
}

// An answer that was not printed reads "receipt <key> <state> (<code>): <message>".
// RECEIPT_ATTENTION shows as -6.
TEST(ReceiptText, AnswersThatAreNotPrintedSayTheirStateCodeAndWhatToDo) {
  const std::vector<std::string> lines = ReceiptAnswerLines(
      receipts::RECEIPT_ATTENTION, R"({"key":"k7","state":"attention","message":"Look at the paper roll."})");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "receipt k7 attention (-6): Look at the paper roll.");
  // An answer that is not JSON still gives a line, never a crash.
  EXPECT_EQ(ReceiptAnswerLines(receipts::RECEIPT_FAILED, "not json").at(0), "receipt   (-4): ");
}

// With no journal file, ShowJournal returns 1 and writes one stderr line naming the path. It does
// not create the file.
TEST(ReceiptText, NoJournalYetSaysWhereItWillBe) {
  test::TempDir dir;
  Captured none = showJournal({}, dir.Path() + "journal.sqlite");
  EXPECT_EQ(none.status, 1);
  ASSERT_EQ(none.err.size(), 1u);
  EXPECT_NE(none.err[0].find("there is no receipt journal at " + dir.Path() + "journal.sqlite yet"), std::string::npos);
  EXPECT_FALSE(FileExists(dir.Path() + "journal.sqlite"));
}

// Each case lists the words after "journal". It gives either the key and day expected, or the
// start of the error expected. 2028-02-29 passes because 2028 is a leap year, while 2026-02-29
// fails. With both --key and --day the second option is the one refused.
TEST(ReceiptText, JournalWords) {
  struct Case {
    std::vector<std::string> words;
    std::string key, day, error;
  } cases[] = {
      {{}, "", "", ""},
      {{"--key", "till7-1"}, "till7-1", "", ""},
      {{"--day", "2026-12-13"}, "", "2026-12-13", ""},
      {{"--day", "2028-02-29"}, "", "2028-02-29", ""},
      {{"--day", "2026-02-29"}, "", "", "journal --day: 2026-02-29 is not a day of the calendar."},
      {{"--day", "13.12.2026"}, "", "", "journal --day: day must be YYYY-MM-DD, e.g. "},
      {{"--key"}, "", "", "journal takes --key KEY or --day YYYY-MM-DD (not \"--key\")."},
      {{"--key", "a", "--day", "2026-12-13"}, "", "", "journal takes --key KEY or --day YYYY-MM-DD (not \"--day\")."},
      {{"today"}, "", "", "journal takes --key KEY or --day YYYY-MM-DD (not \"today\")."},
  };
  for (const Case& c : cases) {
    JournalRequest request;
    std::string error;
    const bool ok = ParseJournalWords(c.words, &request, &error);
    // Failures are labelled by the first word only, or "(none)" for an empty list.
    const std::string name = c.words.empty() ? std::string("(none)") : c.words.front() + "...";
    EXPECT_EQ(ok, c.error.empty()) << name << ": " << error;
    if (ok) {
      EXPECT_EQ(request.key, c.key) << name;
      EXPECT_EQ(request.day, c.day) << name;
    } else {
      // Only the start of the error is compared, because the day-format message goes on with an
      // example.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << name << ": " << error;
    }
  }
}

}  // namespace
}  // namespace orbantis::cli
