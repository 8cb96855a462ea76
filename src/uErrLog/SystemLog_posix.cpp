// The system log on Linux: syslog, which systemd's journal takes in.
#include "uErrLog/SystemLog.h"

#include <syslog.h>

namespace orbantis {

void ReportToSystemLog(SystemEvent event, const std::string& text) {
  // LOG_PID: several programs may drive printers; LOG_USER: a user's program.
  ::openlog("ORBANTIS", LOG_PID, LOG_USER);
  (void)event;
  ::syslog(LOG_WARNING, "%s", text.c_str());
  ::closelog();
}

}  // namespace orbantis
