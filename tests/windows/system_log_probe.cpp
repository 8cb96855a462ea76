// Writes its argument to the Application event log as the server writes a
// receipt that needs a person. Wine keeps no event log: tests/windows/run.sh
// reads what it reports on its eventlog debug channel instead.
#include <cstdio>

#include "uErrLog/SystemLog.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: system_log_probe.exe TEXT\n", stderr);
    return 2;
  }
  orbantis::ReportToSystemLog(orbantis::SystemEvent::ReceiptNeedsAPerson, argv[1]);
  return 0;
}
