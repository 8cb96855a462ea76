// A receipt document is checked whole before anything is sent: a bad one is
// refused with every bad field named by its path, and nothing reaches the
// wire.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ReceiptFixture.h"
#include "receipts/ReceiptDocument.h"
#include "receipts/Refusal.h"

namespace orbantis {
namespace {

using receipts::ParseReceipt;
using receipts::Purpose;

// A good document with one field replaced: "%s" stands for the item.
std::string WithItem(const std::string& item) {
  // Builds a document with key "k1", operator code 1, password "0000" and till 1, with the item
  // pasted unescaped into the items array. Callers can therefore pass valid JSON, deliberately
  // broken JSON or invalid UTF-8 bytes (as the "invalid UTF-8" case does), and each reaches the
  // parser exactly as written.
  return R"({"key": "k1", "operator": {"code": 1, "password": "0000", "till": 1}, "items": [)" + item + "]}";
}

// Pins the exact sequence of seventeen command rows, from the opening CMD_48 to the closing
// CMD_56, so dropping, reordering or inserting any step of the plan fails here.
TEST(ReceiptDocument, AGoodDocumentBecomesItsCommandsInOrder) {
  const auto r = ParseReceipt(test::TenItemReceipt("k1"));
  // gtest evaluates the streamed message only when the assertion fails, so errors[0] is read only
  // on a refused fixture, and the output then names the bad field.
  ASSERT_TRUE(r.ok()) << r.errors[0].path << ": " << r.errors[0].rule;
  std::vector<std::string> rows;
  for (const auto& c : r.document.commands) rows.push_back(c.row);
  EXPECT_EQ(rows, (std::vector<std::string> {"CMD_48_0_0", "CMD_49_0_1", "CMD_49_0_11", "CMD_49_0_11", "CMD_49_0_3",
                                            "CMD_49_0_11", "CMD_49_0_11", "CMD_49_0_11", "CMD_49_0_11", "CMD_49_0_11",
                                            "CMD_58_0_3", "CMD_54_0_0", "CMD_51_0_0", "CMD_103_0_0", "CMD_53_0_0",
                                            "CMD_53_0_0", "CMD_56_0_0"}));
  // A discount goes to the printer as a negative percentage or sum; a
  // missing quantity is 1.
  EXPECT_EQ(r.document.commands[1].values, (AnsiStrings {"Espresso", "double", "A", "2.40", "2", "cup", "-10"}));
  // A line with no discount has five values; no empty discount slot is appended.
  EXPECT_EQ(r.document.commands[2].values, (AnsiStrings {"Croissant", "A", "1.80", "1", "pc"}));
  // A sum discount is written with two decimals, here -0.20.
  EXPECT_EQ(r.document.commands[4].values, (AnsiStrings {"Tea", "A", "1.50", "1", "cup", "-0.20"}));
  // Index 14 is the first of the two CMD_53_0_0 payment rows, taking mode N with amount 10.00.
  EXPECT_EQ(r.document.commands[14].values, (AnsiStrings {"N", "10.00"}));
  EXPECT_EQ(r.document.key, "k1");
  // The hash has a fixed size of 16, whatever the document holds.
  EXPECT_EQ(r.document.hash.size(), 16u);

  // The same document written otherwise is the same document.
  const auto again = ParseReceipt(nlohmann::json::parse(test::TenItemReceipt("k1")).dump(2));
  // Only the canonical text is compared; equal canonical text is what makes the two inputs one
  // document.
  EXPECT_EQ(again.document.canonical, r.document.canonical);
}

// With no payments array, the row before the close is CMD_53_0_1 instead of a CMD_53_0_0 per
// payment. A buyer switches the opening row from CMD_48_0_0 to CMD_48_0_1.
TEST(ReceiptDocument, NoPaymentsMeansTheExactTotalInCashAndABuyerOpensWithTheBuyersLines) {
  const auto r = ParseReceipt(R"({"key": "k2", "operator": {"code": 2, "password": "0000", "till": 3},
      "buyer": {"lines": ["Acme Ltd", "Main St. 1", "Sofia"], "tin": "100200300", "vrn": "40012345A"},
      "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}]})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.document.commands.front().row, "CMD_48_0_1");
  // The buyer row takes the operator's code, password and till, then the three buyer lines, tin
  // and vrn, in that order.
  EXPECT_EQ(r.document.commands.front().values,
            (AnsiStrings {"2", "0000", "3", "Acme Ltd", "Main St. 1", "Sofia", "100200300", "40012345A"}));
  // size() - 2 is the row just before the closing row.
  EXPECT_EQ(r.document.commands[r.document.commands.size() - 2].row, "CMD_53_0_1");
}

// The second argument of ParseReceipt is the printer's code page. The same text passes on 1251 and
// is refused on 1252.
TEST(ReceiptDocument, CyrillicGoesToACyrillicPrinterAndIsRefusedForAWesternOne) {
  const std::string doc = WithItem(R"({"text": "Кафе", "taxGroup": "A", "price": "1.00", "unit": "pc"})");
  EXPECT_TRUE(ParseReceipt(doc, 1251).ok());
  const auto western = ParseReceipt(doc, 1252);
  // Exactly one error, because only the text is wrong. The rule names the code point of the
  // character that cannot be printed, here U+041A.
  ASSERT_EQ(western.errors.size(), 1u);
  EXPECT_EQ(western.errors[0].path, "items[0].text");
  EXPECT_EQ(western.errors[0].rule, "holds U+041A, a character code page 1252 cannot print");
}

// The combining mark U+0301 is merged with the "e" before the code page check. On 1252 this yields
// the single byte E9h.
TEST(ReceiptDocument, AnAccentIsComposedWhereThePageHasTheLetterAndRefusedWhereItHasNot) {
  // "Cafe" and a combining acute, as some text sources write "Café".
  const std::string doc = WithItem(R"({"text": "Cafe\u0301", "taxGroup": "A", "price": "1.00", "unit": "pc"})");
  const auto western = ParseReceipt(doc, 1252);
  ASSERT_TRUE(western.ok());
  EXPECT_EQ(western.document.commands[1].values[0], "Caf\xE9");
  // 1251 has no "é": printing "Cafe" would drop the accent as silently as a "?".
  const auto cyrillic = ParseReceipt(doc, 1251);
  // The refusal on 1251 names the composed U+00E9 rather than U+0301, which shows that composition
  // happens before the check.
  ASSERT_EQ(cyrillic.errors.size(), 1u);
  EXPECT_EQ(cyrillic.errors[0].path, "items[0].text");
  EXPECT_EQ(cyrillic.errors[0].rule, "holds U+00E9, a character code page 1251 cannot print");
}

// One refused document: the path that must appear among the errors, and a prefix of that error's
// rule.
struct BadCase {
  const char* name;
  std::string document;
  std::string path;
  std::string rule;  // the start of the rule text
};

TEST(ReceiptDocument, BadDocumentsAreRefusedWithThePathOfEveryBadField) {
  // The 10 MiB comment goes well past the 1024 KiB limit. The expected path is empty because the
  // error belongs to the whole document.
  const std::string tenMiB = WithItem(R"({"comment": ")" + std::string(10 * 1024 * 1024, 'x') + R"("})");
  // Several cases break more than one field (many lack "unit"). The loop only requires the named
  // error to appear somewhere in the list, so these extra faults do not matter.
  const BadCase cases[] = {
      {"missing key", R"({"operator": {"code": 1, "password": "0000", "till": 1},
          "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}]})", "key", "is required"},
      {"missing price", WithItem(R"({"text": "Tea", "taxGroup": "A"})"), "items[0].price", "is required"},
      {"missing unit", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "1.50"})"), "items[0].unit", "is required"},
      {"price as a JSON number", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": 1.5})"), "items[0].price",
       "must be a decimal string"},
      {"operator code as text", R"({"key": "k", "operator": {"code": "1", "password": "0000", "till": 1},
          "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}]})", "operator.code", "must be a whole number"},
      {"bad tax group", WithItem(R"({"text": "Tea", "taxGroup": "G", "price": "1.50", "unit": "cup"})"), "items[0].taxGroup",
       "must be one of A,B,C,D,E,F"},
      {"lower-case tax group", WithItem(R"({"text": "Tea", "taxGroup": "a", "price": "1.50", "unit": "cup"})"), "items[0].taxGroup",
       "must be one of A,B,C,D,E,F"},
      {"text too long", WithItem(R"({"text": ")" + std::string(37, 't') + R"(", "taxGroup": "A", "price": "1"})"),
       "items[0].text", "is longer than 36 characters"},
      {"negative quantity", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "1.50", "quantity": "-2"})"),
       "items[0].quantity", "must be more than 0"},
      {"quantity finer than the printer's", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "1", "quantity": "0.0001"})"),
       "items[0].quantity", "must be a decimal number with at most 3 digits"},
      {"comma in a price", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "2,50"})"), "items[0].price",
       "must be a decimal number"},
      {"both discounts", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "2", "discountPercent": "5", "discountAmount": "1"})"),
       "items[0].discountAmount", "a line takes discountPercent or discountAmount"},
      {"discount over 99 %", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "2", "discountPercent": "150"})"),
       "items[0].discountPercent", "must be at least -99"},
      {"TAB in a text", WithItem(R"({"text": "Tea\tA9.99", "taxGroup": "A", "price": "2"})"), "items[0].text",
       "must not hold control characters"},
      {"comma in the unit", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "2", "unit": "kg,5"})"),
       "items[0].unit", "Parameter UN holds"},
      {"text no code page holds", WithItem(R"({"text": "Tea ☕", "taxGroup": "A", "price": "2"})"), "items[0].text",
       "holds U+2615, a character code page 1252 cannot print"},
      {"invalid UTF-8", WithItem("{\"text\": \"Caf\xC3\", \"taxGroup\": \"A\", \"price\": \"2\"}"), "items[0].text",
       "is not valid JSON (UTF-8)"},
      {"not JSON", "{\"key\": ", "key", "is not valid JSON"},
      {"a document of 10 MiB", tenMiB, "", "the document is larger than 1024 KiB"},
      {"misspelt field", WithItem(R"({"text": "Tea", "taxGroup": "A", "price": "2", "quantitiy": "2"})"),
       "items[0].quantitiy", "is not a field of this object"},
      {"an item of two kinds", WithItem(R"({"text": "Tea", "plu": 7})"), "items[0]", "must have exactly one of"},
      {"no sale", WithItem(R"({"comment": "hello"})"), "items", "must hold at least one sale"},
      {"unknown payment mode", R"({"key": "k", "operator": {"code": 1, "password": "0000", "till": 1},
          "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}], "payments": [{"mode": "Q", "amount": "2"}]})",
       "payments[0].mode", "must be one of P,N,C,D,I,J,K,L"},
      {"two buyer lines", R"({"key": "k", "operator": {"code": 1, "password": "0000", "till": 1},
          "buyer": {"lines": ["Acme", "Sofia"], "tin": "100200300", "vrn": "40012345A"},
          "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}]})", "buyer.lines",
       "must be a list of 3 texts"},
      {"a signed password", R"({"key": "k", "operator": {"code": 1, "password": "-5", "till": 1},
          "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}]})", "operator.password",
       "must be digits only"},
      {"a buyer too long for one frame", R"({"key": "k", "operator": {"code": 1, "password": "0000", "till": 1},
          "buyer": {"lines": [")" + std::string(100, 'a') + R"(", ")" + std::string(100, 'b') + R"(", "c"],
                    "tin": "100200300", "vrn": "40012345A"},
          "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}]})", "buyer",
       "makes the opening line"},
      {"operator out of range", R"({"key": "k", "operator": {"code": 17, "password": "0000", "till": 1},
          "items": [{"text": "Tea", "taxGroup": "A", "price": "1.50", "unit": "cup"}]})", "operator.code", "must be from 1 to 16"},
      {"not an object", "[1, 2]", "", "the document must be a JSON object"},
      {"nested too deep", WithItem(R"({"text": )" + std::string(40, '[') + std::string(40, ']') + "}"),
       [] {
         // items, items[0] and text are three levels, and thirteen [0] steps make sixteen. The
         // expected path stops there although the text holds forty nested arrays.
         std::string path = "items[0].text";
         for (int i = 0; i < 13; ++i) path += "[0]";  // sixteen levels, counted from the document
         return path;
       }(),
       "is nested deeper than 16 levels"},
  };
  // Each case must be refused, must report its named error anywhere in the list, and must leave no
  // commands behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ParseReceipt(c.document);
    ASSERT_FALSE(r.ok());
    bool found = false;
    // rfind(c.rule, 0) can only match at position 0, so this is a starts-with test on the rule
    // text.
    for (const auto& e : r.errors) found = found || (e.path == c.path && e.rule.rfind(c.rule, 0) == 0);
    // Reading errors[0] here relies on a refused document carrying at least one error.
    EXPECT_TRUE(found) << "first error: " << r.errors[0].path << ": " << r.errors[0].rule;
    // A refused document produces no command list, not even the rows planned before the bad field.
    EXPECT_TRUE(r.document.commands.empty());
  }
}

// The expected list is exact and in document order. Validation must go on past a bad operator,
// past a bad field within an item, and on to the next item.
TEST(ReceiptDocument, EveryBadFieldIsNamedNotOnlyTheFirst) {
  const auto r = ParseReceipt(R"({"key": "k", "operator": {"code": 0, "password": "0000", "till": 1},
      "items": [{"text": "", "taxGroup": "A", "price": "x"}, {"plu": 0}]})");
  std::vector<std::string> paths;
  for (const auto& e : r.errors) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string> {"operator.code", "items[0].text", "items[0].price", "items[1].plu"}));
}

// Through the service: a refused document sends nothing and is not journaled.
TEST(ReceiptDocument, ARefusedDocumentSendsNothing) {
  // The emulator's request counter is read before the call, so any frame sent during Print would
  // show up as a difference.
  emulator::Emulator emu;
  auto model = test::ModelOn(emu);
  test::ReceiptWorld world;
  const auto before = emu.counters().requests;
  const auto outcome = world.service->Print(*model, test::kSerial, WithItem(R"({"text": "Tea", "taxGroup": "G", "price": "1"})"));
  // The tax group "G" is refused before any command goes to the emulator.
  EXPECT_EQ(outcome.code, receipts::RECEIPT_BAD_DOCUMENT);
  const auto answer = nlohmann::json::parse(outcome.json);
  EXPECT_EQ(answer["errors"][0]["path"], "items[0].taxGroup");
  // "value" holds the bad field as JSON text, so a string keeps its quotes.
  EXPECT_EQ(answer["errors"][0]["value"], "\"G\"");
  // An unchanged counter means nothing was sent to the printer.
  EXPECT_EQ(emu.counters().requests, before);
  // "k1" is WithItem's key; a refused document leaves no journal entry under it.
  EXPECT_FALSE(world.journal->Find("k1"));
}

// The printer's status bits pick the cashier's sentence: what the printer
// lacks comes before the step, and the step names the document's field.
TEST(Refusals, TheSentenceAndTheFieldFollowTheStepAndTheBitsThatAreCertain) {
  using receipts::PlannedCommand;
  using receipts::StatusBytes;
  // The last field is the index of the item or payment the step came from, and -1 for steps tied
  // to neither. Sale index 2 thus becomes items[2] in the expected sentence and field.
  const PlannedCommand open {Purpose::Open, "CMD_48_0_0", {}, -1};
  const PlannedCommand sale {Purpose::Sale, "CMD_49_0_11", {}, 2};
  const PlannedCommand plu {Purpose::Sale, "CMD_58_0_3", {}, 4};
  const PlannedCommand payment {Purpose::Payment, "CMD_53_0_0", {}, 1};
  const PlannedCommand close {Purpose::Close, "CMD_56_0_0", {}, -1};
  // Builds status bytes with each listed (byte, bit) pair set and every other bit clear.
  auto bits = [](std::initializer_list<std::pair<int, int>> set) {
    StatusBytes s {};
    for (auto [byte, bit] : set) s[static_cast<std::size_t>(byte)] |= static_cast<std::uint8_t>(1u << bit);
    return s;
  };
  struct Case {
    const PlannedCommand* step;
    StatusBytes status;
    const char* what;
    const char* field;
  };
  // The order of the cases shows precedence. Byte 1 bit 1 is the general refusal, and a more
  // specific bit overrides it: with byte 2 bit 0 the sentence is about paper, with byte 2 bit 3 it
  // is about another open receipt. Only with no such bit does the sentence name the step and its
  // field.
  const Case cases[] = {
      {&sale, bits({{2, 0}, {1, 1}}), "The printer is out of paper.", ""},
      {&open, bits({{0, 6}}), "The printer's cover is open.", ""},
      {&close, bits({{4, 4}, {4, 5}}), "The printer's fiscal memory cannot take this receipt.", ""},
      {&open, bits({{1, 1}, {2, 3}}), "The printer already has another receipt open.", ""},
      {&open, bits({{1, 1}}),
       "The printer refused to open the receipt with this operator's code and password.", "operator.password"},
      {&open, bits({{0, 0}}), "The printer could not read the receipt's operator or buyer lines.", "operator"},
      {&sale, bits({{1, 0}}), "A sum of items[2] is too large for the printer.", "items[2].price"},
      {&sale, bits({{1, 1}}), "The printer refused the sale items[2].", "items[2]"},
      {&plu, bits({{1, 1}}), "The printer refused the programmed item of items[4].", "items[4].plu"},
      {&payment, bits({{1, 1}}), "The printer refused the payment payments[1].", "payments[1]"},
      {&close, bits({{1, 1}}), "The printer refused to close the receipt.", ""},
  };
  for (const Case& c : cases) {
    const receipts::Refusal r = receipts::ExplainRefusal(*c.step, c.status);
    EXPECT_EQ(r.what, c.what) << c.step->row;
    EXPECT_EQ(r.field, c.field) << c.what;
    EXPECT_FALSE(r.todo.empty()) << c.what;
  }
  // ExplainNotSent covers a step that never reached the printer, as opposed to one the printer
  // answered with status bits.
  EXPECT_EQ(receipts::ExplainNotSent(sale).what, "The driver could not send the receipt's items[2] to the printer.");
  const receipts::Refusal paper = receipts::ExplainRefusal(sale, bits({{2, 0}}));
  // PlainText joins what went wrong, what the cancellation left behind, and what to do.
  EXPECT_EQ(receipts::PlainText(paper, /*cancelled=*/true),
            "The printer is out of paper. The receipt was cancelled; nothing was fiscalised. Load paper, then send "
            "the same key again.");
}

}  // namespace
}  // namespace orbantis
