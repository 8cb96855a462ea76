// The system's own log, where a shop's administrator looks for what needs
// a person: the Application event log on Windows, syslog (and so the
// journal) elsewhere. Only faults that lose nothing but need someone to act
// go there (a receipt to look up on the paper roll); the driver's own log
// files keep everything else.
#pragma once

#include <cstdint>
#include <string>

namespace orbantis {

// The events this program writes, by their number in the event log.
enum class SystemEvent : std::uint32_t {
  ReceiptNeedsAPerson = 1000,  // a whole receipt settled or held for a person to look up
};

// Writes text (UTF-8) as a warning under the source "ORBANTIS". Never
// raises and never waits on a person: a log that cannot be written is
// skipped, as the driver's own log already holds the text.
void ReportToSystemLog(SystemEvent event, const std::string& text);

}  // namespace orbantis
