// Texts, lines, barcodes and sounds: what goes on the wire, which inputs are
// refused, how the receipt counters come back.
#include <gtest/gtest.h>

#include "CommandTables.h"
#include "support/EngineFixture.h"

namespace orbantis {
namespace {

using test::AnswerCase;
using test::AnswerWith;
using test::CodeCase;
using test::EngineOnPty;
using test::ServerSwitches;
using test::Switches;
using test::WireCase;

// The first 20 of these 25 letters are what Server switches send for CMD_35_0_0 and CMD_47_0_0.
// Under Checked, all 25 (or 21 for CMD_47_0_0) are refused with -10502.
const AnsiString k25 = "abcdefghijklmnopqrstuvwxy";
// Sixty characters, 30 'x' then 30 'y'. That is enough to pass the 40-character cut of CMD_100_0_0
// and the 32-character cut of barcode data.
const AnsiString k60 = AnsiString(30, 'x') + AnsiString(30, 'y');

// Under Server the barcode type is cut as well: "12" becomes "1" and the data is cut to 32
// characters, while Uncut sends "12;" and all 60.
TEST(TextCommands, DataFieldsOnTheWire) {
  using enum Switches;
  const WireCase cases[] = {
      {"CMD_33_0_0", {}, Checked, 0x21, ""},

      {"CMD_35_0_0", {k25.substr(0, 20)}, Checked, 0x23, k25.substr(0, 20)},
      {"CMD_35_0_0", {k25}, Server, 0x23, k25.substr(0, 20)},
      {"CMD_35_0_0", {k25}, Uncut, 0x23, k25},
      {"CMD_47_0_0", {k25}, Server, 0x2F, k25.substr(0, 20)},
      {"CMD_47_0_0", {k25}, Uncut, 0x2F, k25},

      {"CMD_38_0_0", {}, Checked, 0x26, ""},
      {"CMD_39_0_0", {}, Checked, 0x27, ""},

      // Never cut, whatever its length.
      {"CMD_42_0_0", {k60}, Checked, 0x2A, k60},
      {"CMD_42_0_0", {k60}, Server, 0x2A, k60},

      {"CMD_44_0_0", {"1"}, Checked, 0x2C, "1"},
      {"CMD_44_0_0", {"99"}, Checked, 0x2C, "99"},
      {"CMD_44_0_0", {"0"}, Server, 0x2C, "0"},  // unchecked: the printer decides

      {"CMD_45_0_0", {}, Checked, 0x2D, ""},

      {"CMD_80_0_0", {"C4 100\tE4 200,G4"}, Checked, 0x50, "C4 100\tE4 200,G4"},

      // The two barcode commands differ only in the separator.
      {"CMD_84_0_0", {"3", "123"}, Checked, 0x54, "3,123"},
      {"CMD_84_0_1", {"3", "123"}, Checked, 0x54, "3;123"},
      {"CMD_84_0_0", {"12", k60}, Server, 0x54, "1," + k60.substr(0, 32)},
      {"CMD_84_0_1", {"12", k60}, Uncut, 0x54, "12;" + k60},
      {"CMD_84_0_0", {"", ""}, Server, 0x54, ","},

      {"CMD_92_0_0", {"2"}, Checked, 0x5C, "2"},

      {"CMD_100_0_0", {k60.substr(0, 40)}, Checked, 0x64, k60.substr(0, 40)},
      {"CMD_100_0_0", {k60}, Server, 0x64, k60.substr(0, 40)},
      {"CMD_100_0_0", {k60}, Uncut, 0x64, k60},

      {"CMD_106_0_0", {"0"}, Checked, 0x6A, "0"},
      {"CMD_106_0_0", {"100"}, Checked, 0x6A, "100"},
      {"CMD_106_0_0", {"0100"}, Checked, 0x6A, "0100"},  // sent as written
  };
  test::ExpectDataFields(cases);
}

// -10504 marks a value outside an allowed list (barcode type "6" or "0", CMD_92_0_0 "4" or "0").
// The other codes match the service commands: -10500 empty, -10502 too long, -10511 above and
// -10512 below the bound.
TEST(TextCommands, FailedInputChecksSendNothing) {
  const CodeCase cases[] = {
      {"CMD_35_0_0", {k25}, -10502},
      {"CMD_35_0_0", {""}, -10500},
      {"CMD_47_0_0", {k25.substr(0, 21)}, -10502},
      {"CMD_47_0_0", {""}, -10500},
      {"CMD_42_0_0", {""}, -10500},

      // A text that is no integer counts as above the bound.
      {"CMD_44_0_0", {"0"}, -10512},
      {"CMD_44_0_0", {"100"}, -10511},
      {"CMD_44_0_0", {"x"}, -10511},
      {"CMD_44_0_0", {"1.5"}, -10511},
      {"CMD_44_0_0", {""}, -10500},

      {"CMD_80_0_0", {""}, -10500},

      {"CMD_84_0_0", {"6", "1"}, -10504},
      {"CMD_84_0_0", {"12", "1"}, -10502},  // the length rule comes before the list
      {"CMD_84_0_0", {"", "1"}, -10500},
      {"CMD_84_0_0", {"3", ""}, -10500},
      {"CMD_84_0_1", {"0", "1"}, -10504},
      {"CMD_84_0_1", {"3", k60.substr(0, 33)}, -10502},

      {"CMD_92_0_0", {"4"}, -10504},
      {"CMD_92_0_0", {"0"}, -10504},
      {"CMD_92_0_0", {""}, -10500},

      {"CMD_100_0_0", {k60.substr(0, 41)}, -10502},
      {"CMD_100_0_0", {""}, -10500},

      {"CMD_106_0_0", {"-1"}, -10512},
      {"CMD_106_0_0", {"101"}, -10511},
      {"CMD_106_0_0", {"ms"}, -10511},
      {"CMD_106_0_0", {""}, -10500},
  };
  test::ExpectInputChecks(cases, {.switches = Switches::Checked});
}

// The counters are the first two comma fields; a third is ignored. Unlike the service answers, a
// missing or empty counter gives -10521, the integer parse failure, and not -10524.
TEST(TextCommands, ReceiptCountersMustBeIntegers) {
  const AnswerCase cases[] = {
      {"CMD_38_0_0", {}, "12,345", {"12", "345"}, 0},
      {"CMD_39_0_0", {}, "12,345", {"12", "345"}, 0},
      {"CMD_38_0_0", {}, "12,345,extra", {"12", "345"}, 0},
      {"CMD_38_0_0", {}, "12", {"12", ""}, -10521},  // an empty counter fails the parse
      {"CMD_39_0_0", {}, "", {"", ""}, -10521},
      {"CMD_39_0_0", {}, "1x,2", {"1x", "2"}, -10521},
      {"CMD_38_0_0", {}, "1,2.0", {"1", "2.0"}, -10521},
  };
  test::ExpectAnswers(cases);
}

TEST(TextCommands, NamedMethodsTakeTheirParametersInDeclaredOrder) {
  // Every request gets "7,1234"; the barcode and CMD_33_0_0 calls still return 0 with it.
  EngineOnPty e(AnswerWith("7,1234"));
  ServerSwitches(e.connector());
  AnsiString recCnt, globRecCnt;
  // The first reference receives the first answer field and the second the next, so recCnt is "7"
  // and globRecCnt "1234".
  EXPECT_EQ(e.engine->CMD_39_0_0(recCnt, globRecCnt), 0);
  EXPECT_EQ(recCnt, "7");
  EXPECT_EQ(globRecCnt, "1234");
  EXPECT_EQ(e.engine->CMD_84_0_1("5", "ABC-123"), 0);
  EXPECT_EQ(e.engine->CMD_33_0_0(), 0);
  const auto requests = e.peer->Executed();
  ASSERT_EQ(requests.size(), 3u);
  // Index 1 is the barcode request, and its ";" separator shows CMD_84_0_1 was used; index 2's
  // byte 0x21 shows CMD_33_0_0 went out third.
  EXPECT_EQ(requests[1].data, "5;ABC-123");
  EXPECT_EQ(requests[2].cmd, 0x21);
}

}  // namespace
}  // namespace orbantis
