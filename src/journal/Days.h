// The journal keeps receipts by the calendar day they were accepted on, in
// the form YYYY-MM-DD. Every front end that asks for a day checks it here,
// so that a day that is not one (2026-02-30) is refused alike everywhere
// instead of answering an empty day as if nothing had been sold.
#pragma once

#include <string>

namespace orbantis::journal {

// This computer's local time, written with strftime's format.
std::string LocalTime(const char* format);

// Today on this computer's calendar (local time), as YYYY-MM-DD.
std::string Today();

// Empty when day is a day of the calendar written YYYY-MM-DD; else one
// sentence that says what is wrong, with today as an example.
std::string DayProblem(const std::string& day);

}  // namespace orbantis::journal
