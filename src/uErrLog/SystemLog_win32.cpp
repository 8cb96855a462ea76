// The Application event log on Windows, under the source "ORBANTIS". The
// installer registers the source where it may (an install for all users);
// without it, Event Viewer still shows the text, with a note that the
// source's message file is not known.
#include "uErrLog/SystemLog.h"

#include "foundation/Win32Text.h"

#include <windows.h>

namespace orbantis {

void ReportToSystemLog(SystemEvent event, const std::string& text) {
  HANDLE source = ::RegisterEventSourceW(nullptr, L"ORBANTIS");
  if (source == nullptr) return;
  const std::wstring wide = win32::Widen(text);
  LPCWSTR strings[] = {wide.c_str()};
  ::ReportEventW(source, EVENTLOG_WARNING_TYPE, 0, static_cast<DWORD>(event), nullptr, 1, 0, strings, nullptr);
  ::DeregisterEventSource(source);
}

}  // namespace orbantis
