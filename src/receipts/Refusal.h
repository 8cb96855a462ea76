// What a cashier is told when the printer refuses a step of a whole
// receipt: one plain sentence of what happened and what to do, and the
// document field it concerns. The full technical text (the command row, its
// code and the printer's status texts) stays in the answer's "detail".
//
// The printer says little: a status bit such as "cannot be performed in the
// current fiscal mode" is all it gives for a wrong operator password, a
// receipt open already or a tax group it does not have. The sentence is
// therefore built from the step that failed (which command, for which part
// of the document) and the bits that tell something certain (no paper, a
// receipt open, a sum too large), and says "check" where it cannot be sure.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "receipts/ReceiptDocument.h"

namespace orbantis::receipts {

struct Refusal {
  std::string what;   // what happened, one sentence ("The printer refused ...")
  std::string todo;   // what to do, one sentence; "" when the outcome says it
  std::string field;  // document path (operator.password, items[0]); "" for the receipt as a whole
};

// The part of the document a step carries, as the paths of a refused
// document name it (items[2], payments[1]); "" for the receipt as a whole.
std::string DocumentPart(const PlannedCommand& step);

// The printer's six status bytes after the refused exchange.
using StatusBytes = std::array<std::uint8_t, 6>;

// The refusal of step, which the printer answered with status bits that
// say it did not do it.
Refusal ExplainRefusal(const PlannedCommand& step, const StatusBytes& status);
// Step never went out (no connection, or a value the frame cannot carry).
Refusal ExplainNotSent(const PlannedCommand& step);
// A payment the printer did not take (its PaidCode was neither D nor R).
Refusal ExplainPaymentNotTaken(const PlannedCommand& step);
// The payments fall short of the receipt's total.
Refusal ExplainShortfall();

// The answer's plain text for a receipt that ended failed or cancelled:
// what happened, what became of the receipt, what to do.
std::string PlainText(const Refusal& refusal, bool cancelled);

}  // namespace orbantis::receipts
