#include "receipts/Refusal.h"

namespace orbantis::receipts {
namespace {

bool Bit(const StatusBytes& s, int byte, int bit) { return (s[static_cast<std::size_t>(byte)] >> bit) & 1u; }

}  // namespace

std::string DocumentPart(const PlannedCommand& step) {
  switch (step.purpose) {
    case Purpose::Sale:
    case Purpose::Comment: return "items[" + std::to_string(step.item) + "]";
    case Purpose::Payment: return step.item >= 0 ? "payments[" + std::to_string(step.item) + "]" : std::string();
    default: return std::string();
  }
}

namespace {

const char* const kCorrectAndResend = "Correct it and send the receipt under a new key.";
const char* const kSameKeyAgain = "then send the same key again.";

}  // namespace

Refusal ExplainRefusal(const PlannedCommand& step, const StatusBytes& s) {
  const std::string part = DocumentPart(step);
  // What the printer itself lacks comes first: whatever the step, the
  // cashier's fix is at the printer.
  if (Bit(s, 2, 0)) return {"The printer is out of paper.", std::string("Load paper, ") + kSameKeyAgain, ""};
  if (Bit(s, 0, 6)) return {"The printer's cover is open.", std::string("Close it, ") + kSameKeyAgain, ""};
  if (Bit(s, 0, 4)) return {"The printer's mechanism failed.", std::string("Check the printer, ") + kSameKeyAgain, ""};
  if (Bit(s, 4, 4) || Bit(s, 4, 0) || Bit(s, 5, 0) || Bit(s, 5, 5))
    return {"The printer's fiscal memory cannot take this receipt.", "Call the printer's service technician.", ""};
  switch (step.purpose) {
    case Purpose::Open:
      if (Bit(s, 2, 3) || Bit(s, 2, 5))
        return {"The printer already has another receipt open.",
                std::string("Finish or cancel that receipt where it was rung, ") + kSameKeyAgain, ""};
      if (Bit(s, 0, 0))
        return {"The printer could not read the receipt's operator or buyer lines.", kCorrectAndResend, "operator"};
      // Refused in the current mode with no receipt open: the operator's
      // code and password are what the printer checks at the opening.
      return {"The printer refused to open the receipt with this operator's code and password.",
              "Check the operator's code and password, correct them and send the receipt under a new key.",
              "operator.password"};
    case Purpose::Sale:
      if (Bit(s, 1, 0))
        return {"A sum of " + part + " is too large for the printer.", kCorrectAndResend, part + ".price"};
      // A programmed item's sale names the item by its number alone.
      if (step.row.rfind("CMD_58", 0) == 0)
        return {"The printer refused the programmed item of " + part + ".",
                "Check that the printer has this item, then send the same key again; or correct the line and "
                "send the receipt under a new key.",
                part + ".plu"};
      return {"The printer refused the sale " + part + ".",
              "Check that the printer has the line's tax group, then send the same key again; or correct the line "
              "and send the receipt under a new key.",
              part};
    case Purpose::Comment: return {"The printer refused the comment " + part + ".", kCorrectAndResend, part};
    case Purpose::Subtotal:
    case Purpose::GroupTotals:
      if (Bit(s, 1, 0)) return {"The receipt's total is too large for the printer.", kCorrectAndResend, "items"};
      return {"The printer refused to total the receipt.", std::string("Check the printer, ") + kSameKeyAgain, ""};
    case Purpose::Payment:
      if (Bit(s, 1, 0))
        return {"The payment " + part + " is too large for the printer.", kCorrectAndResend, part + ".amount"};
      return {"The printer refused the payment" + (part.empty() ? std::string() : " " + part) + ".",
              "Check its mode and amount, correct it and send the receipt under a new key.",
              part.empty() ? std::string("payments") : part};
    case Purpose::Close:
      return {"The printer refused to close the receipt.", std::string("Check the printer, ") + kSameKeyAgain, ""};
  }
  return {"The printer refused the receipt.", kCorrectAndResend, part};
}

Refusal ExplainNotSent(const PlannedCommand& step) {
  const std::string part = DocumentPart(step);
  return {"The driver could not send " +
              (part.empty() ? std::string("the receipt") : std::string("the receipt's ") + part) + " to the printer.",
          "Check the printer and its connection, then send the same key again; the details say more if it fails "
          "again.",
          part};
}

Refusal ExplainPaymentNotTaken(const PlannedCommand& step) {
  const std::string part = DocumentPart(step);
  return {"The printer did not take the payment" + (part.empty() ? std::string() : " " + part) + ".",
          "Check its mode and amount, correct it and send the receipt under a new key.",
          part.empty() ? std::string("payments") : part};
}

Refusal ExplainShortfall() {
  return {"The payments are less than the receipt's total.", kCorrectAndResend, "payments"};
}

std::string PlainText(const Refusal& refusal, bool cancelled) {
  std::string text = refusal.what;
  text += cancelled ? " The receipt was cancelled; nothing was fiscalised." : " Nothing was fiscalised.";
  if (!refusal.todo.empty()) text += " " + refusal.todo;
  return text;
}

}  // namespace orbantis::receipts
