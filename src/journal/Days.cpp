/*
 * Formats this computer's local time with strftime, and checks that a text is a real calendar day
 * written YYYY-MM-DD, first by its shape and then with std::chrono.
 */
#include "journal/Days.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace orbantis::journal {

std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[64];
  // strftime returns the number of characters written, or 0 when the result would not fit in 64
  // bytes; 0 gives an empty string.
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

std::string Today() { return LocalTime("%Y-%m-%d"); }

std::string DayProblem(const std::string& day) {
  bool shaped = day.size() == 10 && day[4] == '-' && day[7] == '-';
  for (std::size_t i = 0; shaped && i < day.size(); ++i)
    if (i != 4 && i != 7 && (day[i] < '0' || day[i] > '9')) shaped = false;
  if (!shaped) return "day must be YYYY-MM-DD, e.g. " + Today() + ".";
  const std::chrono::year_month_day date {std::chrono::year(std::stoi(day.substr(0, 4))),
                                          std::chrono::month(static_cast<unsigned>(std::stoi(day.substr(5, 2)))),
                                          std::chrono::day(static_cast<unsigned>(std::stoi(day.substr(8, 2))))};
  // Refuses well-shaped days that do not exist, e.g. 2026-02-30 or month 13.
  if (!date.ok()) return day + " is not a day of the calendar.";
  return {};
}

}  // namespace orbantis::journal
