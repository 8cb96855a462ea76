// orbantis.exe: the COM local server of class KELMORA.
//
//   orbantis.exe /RegServer | /UnregServer | /RegServerPerUser | /UnregServerPerUser
//   orbantis.exe -Embedding      (COM starts it so)
//   orbantis.exe                 (by hand: runs until Exit in the tray menu)
#include <functional>
#include <string>
#include <vector>

#include "com/ClassFactory.h"
#include "com/ClassHost.h"
#include "com/ComRegistration.h"
#include "com/KelmoraObject.h"
#include "com/ServerLifetime.h"
#include "com/Switches.h"
#include "uErrLog/uErrLog.h"

#include <shellapi.h>
#include <windows.h>

#include "foundation/Win32Text.h"

#if ORBANTIS_WITH_WIN32UI
#include "win32ui/Dialogs.h"
#include "win32ui/LogoFormsWin32.h"
#include "win32ui/ServerWindow.h"
#endif

namespace {

using namespace orbantis;

void Say(const std::string& text) {
  // A GUI program has a console only when its parent gave it one.
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    const std::string line = text + "\r\n";
    DWORD written = 0;
    ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  try {
    WRITE_EXE_LOG(text);
  } catch (...) {
    // A log that cannot be written must not stop the work it records.
  }
}

int Register(const com::Switches& s) {
  std::string error;
  if (s.regServer) error = com::RegisterServer(false);
  if (s.regServerPerUser && error.empty()) error = com::RegisterServer(true);
  if (s.unregServer && error.empty()) error = com::UnregisterServer(false);
  if (s.unregServerPerUser && error.empty()) error = com::UnregisterServer(true);
  if (!error.empty()) {
    Say("orbantis: " + error);
    return 1;
  }
  return 0;
}

std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> out;
  for (int i = 1; i < count; ++i) out.emplace_back(argv[i]);
  ::LocalFree(argv);
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const com::Switches switches = com::ParseSwitches(Arguments());
  if (switches.help) {
    Say("usage: orbantis.exe [/RegServer | /UnregServer | /RegServerPerUser | /UnregServerPerUser | -Embedding]");
    return 0;
  }
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (switches.regServer || switches.unregServer || switches.regServerPerUser || switches.unregServerPerUser) {
    const int code = Register(switches);
    ::CoUninitialize();
    return code;
  }
  if (!com::KelmoraObject::LoadTypeInfo()) {
    Say("orbantis: the type library embedded in the server cannot be loaded.");
    ::CoUninitialize();
    return 1;
  }

  // While this process serves, the installer and the uninstaller see it by
  // this name and refuse to replace or remove its files from under a till.
  // The system drops the name when the process ends, however it ends.
  const HANDLE serving = ::CreateMutexW(nullptr, FALSE, L"Local\\ORBANTIS.Server");

  // Without a window system (a service session, a test prefix) the server
  // runs all the same, without its tray icon and logo form.
  const DWORD mainThread = ::GetCurrentThreadId();
  std::function<void()> quit = [mainThread] { ::PostThreadMessageW(mainThread, WM_QUIT, 0, 0); };
#if ORBANTIS_WITH_WIN32UI
  win32ui::ServerWindow window;
  win32ui::ServerWindowOptions options;
  options.versionText = win32::Widen(ORBANTIS_VERSION);
  const bool windowed = window.Create(instance, options);
  if (windowed) {
    window.ConfirmExit = [&window] {
      return com::ServerLifetime::Instance().Objects() == 0 || win32ui::AskCloseWithActiveObjects(window.Handle());
    };
    TKELMORA::SetLogoForms(win32ui::MakeLogoForms(window));
    quit = [&window] { window.Quit(); };
  } else {
    Say("orbantis: no window system: the server runs without its tray icon.");
    TKELMORA::SetLogoForms(win32ui::MakeLogoForms(window));
  }
#else
  (void)instance;
  const bool windowed = false;
#endif

  com::ClassFactory factory;
  com::ClassHost host(factory, [] { return com::ServerLifetime::Instance().AdmitLateRequest(); });
  // The lifetime knows how it was started before the first client can make
  // and release an object: that release plans the server's end.
  com::ServerLifetime::Instance().Start(switches.startedByCom, quit, &host);
  if (!host.Start()) {
    Say("orbantis: the class cannot be registered with COM: " + win32::ErrorText(static_cast<DWORD>(host.Result())));
    com::ServerLifetime::Instance().Stop();
    ::CoUninitialize();
    return 1;
  }

  int code = 0;
#if ORBANTIS_WITH_WIN32UI
  if (windowed) code = window.Run();
#endif
  if (!windowed) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  // No new objects; the calls under way end with their printer's answer
  // (or its time-outs) before the process does, so that no receipt is cut
  // off halfway through a command.
  com::ServerLifetime::Instance().Ending();
  host.Withdraw();
  if (!com::ServerLifetime::Instance().WaitForCalls(60000)) Say("orbantis: a call was still under way when the server ended.");
  com::ServerLifetime::Instance().Stop();
  host.Stop();
  TKELMORA::SetLogoForms(nullptr);
  ::CoUninitialize();
  if (serving != nullptr) ::CloseHandle(serving);
  return code;
}
