#include "com/ComRegistration.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include "ORBANTIS.h"
#include "foundation/Win32Text.h"

namespace orbantis::com {
namespace {

// The marshalers of oleaut32: the dual interface goes through the type
// library marshaler, the event dispinterface through IDispatch's own.
constexpr const wchar_t* kTypeLibMarshaler = L"{00020424-0000-0000-C000-000000000046}";
constexpr const wchar_t* kDispatchMarshaler = L"{00020420-0000-0000-C000-000000000046}";

std::wstring GuidText(REFGUID guid) {
  wchar_t text[64] = {};
  ::StringFromGUID2(guid, text, 64);
  return text;
}

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // a long path: ask again with more room
  }
}

// The local-server entry holds the path in short form when it has a blank:
// COM starts the command line as it stands. Where there is no short form
// (8.3 names switched off), the path goes in quotes: unquoted, Windows would
// try "C:\Program.exe" first.
std::wstring ServerCommand() {
  std::wstring path = ExecutablePath();
  if (path.find(L' ') != std::wstring::npos) {
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD n = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (n > 0 && n < MAX_PATH) path = shortPath;
  }
  if (path.find(L' ') != std::wstring::npos) path = L"\"" + path + L"\"";
  return path;
}

// The classes of all users or of the current one, in one view of the
// registry: 64-bit programs read one, 32-bit programs the other (Windows
// keeps CLSID and Interface apart for them; keys it shares are simply
// written twice).
class Classes {
 public:
  explicit Classes(bool perUser, REGSAM view = KEY_WOW64_64KEY)
      : FRoot(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE), FView(view) {}

  // Writes the default value (name empty) or a named value of key.
  bool Set(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    HKEY h = nullptr;
    const std::wstring full = L"Software\\Classes\\" + key;
    LONG r = ::RegCreateKeyExW(FRoot, full.c_str(), 0, nullptr, 0, KEY_WRITE | FView, nullptr, &h, nullptr);
    if (r == ERROR_SUCCESS) {
      r = ::RegSetValueExW(h, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
      ::RegCloseKey(h);
    }
    if (r != ERROR_SUCCESS && FError.empty())
      FError = "Cannot write " + win32::Narrow(full) + ": " + win32::ErrorText(static_cast<DWORD>(r));
    return r == ERROR_SUCCESS;
  }

  void Remove(const std::wstring& key) {
    HKEY classes = nullptr;
    LONG r = ::RegOpenKeyExW(FRoot, L"Software\\Classes", 0, KEY_ALL_ACCESS | FView, &classes);
    if (r == ERROR_SUCCESS) {
      r = ::RegDeleteTreeW(classes, key.c_str());
      if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) {
        ::RegDeleteKeyExW(classes, key.c_str(), FView, 0);
        r = ERROR_SUCCESS;
      }
      ::RegCloseKey(classes);
    }
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND && FError.empty())
      FError = "Cannot remove Software\\Classes\\" + win32::Narrow(key) + ": " +
               win32::ErrorText(static_cast<DWORD>(r));
  }

  bool For32BitPrograms() const { return FView == KEY_WOW64_32KEY; }
  const std::string& Error() const { return FError; }

 private:
  HKEY FRoot;
  REGSAM FView;
  std::string FError;
};

// The type library 32-bit programs read: the same interface compiled for
// them, the server's resource 2 ("orbantis.exe\2" names it).
std::wstring TypeLibPath(const Classes& c, const std::wstring& path) {
  return c.For32BitPrograms() ? path + L"\\2" : path;
}
const wchar_t* TypeLibPlatform(const Classes& c) { return c.For32BitPrograms() ? L"win32" : L"win64"; }

// The library is registered under its locale (409, English) as
// RegisterTypeLib does, and under the neutral locale 0 as well: the type
// library marshaler asks for locale 0 and, under Wine, finds nothing else.
void WriteNeutralLocaleKey(Classes& c, const std::wstring& path) {
  c.Set(L"TypeLib\\" + GuidText(LIBID_ORBANTIS) + L"\\1.0\\0\\" + TypeLibPlatform(c), L"", TypeLibPath(c, path));
}

// The type library's own keys, as RegisterTypeLib writes them: for a
// registration of the current user, and for 32-bit programs (a 64-bit
// server's RegisterTypeLib writes its own platform's alone).
void WriteTypeLibKeys(Classes& c, const std::wstring& path) {
  const std::wstring lib = GuidText(LIBID_ORBANTIS);
  std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  c.Set(L"TypeLib\\" + lib + L"\\1.0", L"", L"ORBANTIS Library");
  c.Set(L"TypeLib\\" + lib + L"\\1.0\\409\\" + TypeLibPlatform(c), L"", TypeLibPath(c, path));
  WriteNeutralLocaleKey(c, path);
  c.Set(L"TypeLib\\" + lib + L"\\1.0\\FLAGS", L"", L"0");
  c.Set(L"TypeLib\\" + lib + L"\\1.0\\HELPDIR", L"", folder);
  const struct {
    REFGUID iid;
    const wchar_t* name;
    const wchar_t* marshaler;
  } interfaces[] = {{IID_IKELMORA, L"IKELMORA", kTypeLibMarshaler},
                    {DIID_IKELMORAEvents, L"IKELMORAEvents", kDispatchMarshaler}};
  for (const auto& i : interfaces) {
    const std::wstring key = L"Interface\\" + GuidText(i.iid);
    c.Set(key, L"", i.name);
    c.Set(key + L"\\ProxyStubClsid32", L"", i.marshaler);
    c.Set(key + L"\\ProxyStubClsid", L"", i.marshaler);
    c.Set(key + L"\\TypeLib", L"", lib);
    c.Set(key + L"\\TypeLib", L"Version", L"1.0");
  }
}

void RemoveTypeLibKeys(Classes& c) {
  c.Remove(L"TypeLib\\" + GuidText(LIBID_ORBANTIS));
  c.Remove(L"Interface\\" + GuidText(IID_IKELMORA));
  c.Remove(L"Interface\\" + GuidText(DIID_IKELMORAEvents));
}

// The Application event log's source "ORBANTIS", whose messages are in the
// server's own file (each event is its one string). Only an all-users
// registration may write it: a user's own registration cannot reach
// HKLM\SYSTEM, and its events then show in Event Viewer with a note that
// the source is unknown, their text still whole.
constexpr const wchar_t* kEventSourceKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ORBANTIS";

// Best effort: without the source the events are written all the same, and
// a class clients can create is the registration's whole purpose.
void RegisterEventSource(const std::wstring& path) {
  HKEY h = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  ::RegSetValueExW(h, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  ::RegSetValueExW(h, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof types);
  ::RegCloseKey(h);
}

// Removes the source when its messages are this file's: another
// installation's source is not ours to take.
void UnregisterEventSource(const std::wstring& path) {
  wchar_t file[MAX_PATH * 2] = {};
  DWORD size = sizeof file - sizeof(wchar_t);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kEventSourceKey, L"EventMessageFile", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                         RRF_NOEXPAND, nullptr, file, &size) != ERROR_SUCCESS)
    return;
  if (::CompareStringOrdinal(file, -1, path.c_str(), -1, TRUE) != CSTR_EQUAL) return;
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSourceKey);
}

// The class and its ProgID, as a client of the view's programs looks them up.
void WriteClassKeys(Classes& c) {
  const std::wstring clsid = GuidText(CLSID_KELMORA);
  const std::wstring key = L"CLSID\\" + clsid;
  c.Set(key, L"", kClassDescription);
  c.Set(key + L"\\LocalServer32", L"", ServerCommand());
  c.Set(key + L"\\ProgID", L"", kProgId);
  c.Set(key + L"\\TypeLib", L"", GuidText(LIBID_ORBANTIS));
  c.Set(key + L"\\Version", L"", L"1.0");
  c.Set(kProgId, L"", kClassDescription);
  c.Set(std::wstring(kProgId) + L"\\CLSID", L"", clsid);
}

}  // namespace

std::string RegisterServer(bool perUser) {
  Classes c(perUser);
  WriteClassKeys(c);
  if (!c.Error().empty()) return c.Error();

  // 32-bit tills (VB6, VBA in 32-bit Office, Delphi 7) reach this 64-bit
  // server through COM's standard marshaling: they find the class, the
  // interfaces and a type library built for them in their own view.
  const std::wstring path = ExecutablePath();
  Classes for32(perUser, KEY_WOW64_32KEY);
  WriteClassKeys(for32);
  WriteTypeLibKeys(for32, path);
  if (!for32.Error().empty()) return for32.Error();

  if (perUser) {
    WriteTypeLibKeys(c, path);
    return c.Error();
  }
  ITypeLib* lib = nullptr;
  HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (SUCCEEDED(hr)) {
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    std::wstring file = path;
    hr = ::RegisterTypeLib(lib, file.data(), folder.data());
    lib->Release();
  }
  if (FAILED(hr)) return "Cannot register the type library: " + win32::ErrorText(static_cast<DWORD>(hr));
  WriteNeutralLocaleKey(c, path);
  RegisterEventSource(path);
  return c.Error();
}

std::string UnregisterServer(bool perUser) {
  // 32-bit programs' view first: its keys are best effort, as the type
  // library's below.
  Classes for32(perUser, KEY_WOW64_32KEY);
  for32.Remove(L"CLSID\\" + GuidText(CLSID_KELMORA));
  for32.Remove(kProgId);
  RemoveTypeLibKeys(for32);

  Classes c(perUser);
  c.Remove(L"CLSID\\" + GuidText(CLSID_KELMORA));
  c.Remove(kProgId);
  if (perUser) {
    RemoveTypeLibKeys(c);
  } else {
    // A failure is ignored: the class is gone, which is what unregistering
    // is for. What the call leaves (the neutral locale's key, or all of it
    // when it failed) is removed by hand, errors ignored as well.
    ::UnRegisterTypeLib(LIBID_ORBANTIS, 1, 0, 0x409, SYS_WIN64);
    Classes typeLib(false);
    RemoveTypeLibKeys(typeLib);
    UnregisterEventSource(ExecutablePath());
  }
  return c.Error();
}

}  // namespace orbantis::com
