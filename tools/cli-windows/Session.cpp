/*
 * Drives one ORBANTIS.KELMORA automation object in the out-of-process server through IDispatch,
 * and turns COM failures into advice. A Session is used in order: Create, then DispIdOf, Advise,
 * SetProperty and Call as needed, then Release, which the destructor also calls. Call converts
 * each Value to a VARIANT, passing in-out parameters by reference, invokes the method, then copies
 * back the in-out values, the result and any fault text. The COM calls in Create, DispIdOf,
 * Advise, SetProperty and Call are bracketed by arm and disarm. A watchdog thread started by the
 * constructor ends the process with status 2 when a bracketed call outlasts kCallTimeoutSeconds.
 */
#include "Session.h"

#include <cstdio>

#include "ORBANTIS.h"
#include "Text.h"
#include "uErrLog/uErrLog.h"

namespace orbantis::cli {
namespace {

// Converts through UTF-16 and allocates with the length, so embedded NULs survive; the caller owns
// and frees the BSTR.
BSTR ToBstr(const std::string& utf8) {
  const std::wstring w = Utf16(utf8);
  return ::SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Uses the BSTR's stored length, not a terminating NUL; a null BSTR, which COM treats as an empty
// string, gives an empty text.
std::string FromBstr(BSTR b) { return b == nullptr ? std::string() : Utf8(b, ::SysStringLen(b)); }

// The value of a result variant, as the method declares it.
Value ReadResult(VARIANT& v, ArgType type) {
  Value out;
  out.type = type;
  // The variant type each declared result is read as: Int as VT_I4, Bool as VT_BOOL, and String as
  // VT_BSTR.
  const VARTYPE want = type == ArgType::Int ? VT_I4 : type == ArgType::Bool ? VT_BOOL : VT_BSTR;
  // Converts in place, so an answer sent as VT_I2 or as the text "12" still yields an Int; when
  // conversion fails, the Value keeps its type with default contents.
  if (v.vt != want) ::VariantChangeType(&v, &v, 0, want);
  if (v.vt != want) return out;
  switch (type) {
    case ArgType::Int: out.number = v.lVal; break;
    case ArgType::Bool: out.flag = v.boolVal != VARIANT_FALSE; break;
    case ArgType::String: out.text = FromBstr(v.bstrVal); break;
  }
  return out;
}

// Names of the codes this program explains, for systems whose message
// tables lack them (Wine has few of COM's).
const char* OwnName(HRESULT hr) {
  // Consulted by Describe only when the system has no message for the code.
  switch (hr) {
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_SERVER_EXEC_FAILURE: return "Server execution failed";
    case CO_E_OBJNOTCONNECTED: return "Object is not connected to server";
    case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients";
    case RPC_E_SERVER_DIED:
    case RPC_E_SERVER_DIED_DNE: return "The server died";
    case HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE): return "The RPC server is unavailable";
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE): return "The remote procedure call failed";
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case E_NOINTERFACE: return "No such interface supported";
    case E_ACCESSDENIED: return "Access is denied";
    default: return nullptr;
  }
}

// The command line registered for the class's local server in the classes
// key of root (classes empty: root is HKEY_CLASSES_ROOT itself); empty when
// there is none.
std::string RegisteredServer(HKEY root, const wchar_t* classes) {
  // Holds the braced text form of the class ID, which needs 39 characters with its NUL.
  wchar_t clsid[64] = {};
  ::StringFromGUID2(CLSID_KELMORA, clsid, 64);
  const std::wstring key = std::wstring(classes) + L"CLSID\\" + clsid + L"\\LocalServer32";
  wchar_t value[1024] = {};
  // RegGetValueW takes the buffer size in bytes, here 2048; only a REG_SZ value is read, and a
  // missing key, another type or a longer value all give the empty string.
  DWORD size = sizeof value;
  if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return Utf8(value);
}

// The registration COM reads: the merged view of the machine's classes and
// the user's.
std::string RegisteredServer() { return RegisteredServer(HKEY_CLASSES_ROOT, L""); }

bool UnderWine() {
  // Wine's ntdll exports wine_get_version and the Windows one does not, so the export's presence
  // identifies Wine.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine 8 starts a local server only from a registration for all users: one
// for the current user alone is in the registry, but COM does not find it.
bool RegisteredForThisUserAloneUnderWine() {
  if (!UnderWine()) return false;
  // True only when the per-user classes key holds the server and the machine's classes key does
  // not.
  return !RegisteredServer(HKEY_CURRENT_USER, L"Software\\Classes\\").empty() &&
         RegisteredServer(HKEY_LOCAL_MACHINE, L"Software\\Classes\\").empty();
}

}  // namespace

std::string Describe(HRESULT hr) {
  char code[16];
  // The code as eight hex digits, e.g. 0x80040154, added to every message.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, freed with LocalFree below; inserts are ignored so a message
  // containing %1 is taken as it is.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring words = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  // Trims the line break and final period so the code can follow: "Access is denied.\r\n" becomes
  // "Access is denied (0x80070005)".
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.' ||
                            words.back() == L' '))
    words.pop_back();
  if (!words.empty()) return Utf8(words) + " (" + code + ")";
  // When the system has no text, OwnName's name is used; with neither, only "error 0x..." remains.
  if (const char* name = OwnName(hr)) return std::string(name) + " (" + code + ")";
  return std::string("error ") + code;
}

// The watchdog thread starts here and waits, unarmed, until the first call is bracketed.
Session::Session() : FWatchdog([this] { watch(); }) {}

Session::~Session() {
  // The object is released while the watchdog is still running.
  Release();
  {
    std::lock_guard<std::mutex> guard(FLock);
    // Set under the lock and then signalled, so watch cannot miss it between checking FStopping
    // and waiting; join then waits for that loop to end.
    FStopping = true;
  }
  FChanged.notify_all();
  FWatchdog.join();
}

void Session::watch() {
  std::unique_lock<std::mutex> guard(FLock);
  while (!FStopping) {
    // Unarmed, it waits with no deadline until arm, disarm or the destructor signals.
    if (!FArmed) {
      FChanged.wait(guard);
      continue;
    }
    // Any signal restarts the loop, so a new deadline from arm or a disarm is picked up; a timeout
    // after disarm is ignored.
    if (FChanged.wait_until(guard, FDeadline) != std::cv_status::timeout || !FArmed) continue;
    // If arm set a later deadline just as the wait timed out, this check sees it and waits again.
    if (std::chrono::steady_clock::now() < FDeadline) continue;
    // The name is copied under the lock, and the lock is dropped before the callback, so
    // OnNoAnswer runs without holding FLock.
    const std::string name = FCalling;
    guard.unlock();
    if (OnNoAnswer) OnNoAnswer(name);
    // ExitProcess does not unwind the stack, so the console is restored here first.
    RestoreConsole();
    // The main thread is inside COM waiting for the answer: end here. The
    // server releases the object once it finds the client gone.
    ::ExitProcess(2);
  }
}

void Session::arm(const std::string& name) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FArmed = true;
    FCalling = name;
    // Each arm starts a fresh full timeout, so the limit applies to every call separately, not to
    // the whole run.
    FDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCallTimeoutSeconds);
  }
  // Wakes the watchdog so it stops waiting without a deadline, or on an older one.
  FChanged.notify_all();
}

void Session::disarm() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    // Only the flag is cleared; FCalling and FDeadline stay until the next arm.
    FArmed = false;
  }
  FChanged.notify_all();
}

HRESULT Session::Create() {
  arm("creating the ORBANTIS.KELMORA object");
  // CLSCTX_LOCAL_SERVER asks only for the out-of-process server, which COM may have to start; that
  // start counts against the bracketed time.
  const HRESULT hr = ::CoCreateInstance(CLSID_KELMORA, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(&FObject));
  disarm();
  // Cleared on failure so Release never releases a pointer COM did not hand out.
  if (FAILED(hr)) FObject = nullptr;
  return hr;
}

HRESULT Session::DispIdOf(const std::string& name, DISPID* id) {
  std::wstring wide = Utf16(name);
  // GetIDsOfNames takes a writable array of names; the single name looks up the member itself,
  // with no parameter names.
  LPOLESTR names[] = {wide.data()};
  arm(name);
  const HRESULT hr = FObject->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
  disarm();
  return hr;
}

HRESULT Session::Advise(IDispatch* sink) {
  IConnectionPointContainer* container = nullptr;
  arm("Advise");
  HRESULT hr = FObject->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (SUCCEEDED(hr)) {
    // The container is released whatever FindConnectionPoint returns; when found, FPoint holds its
    // own reference.
    hr = container->FindConnectionPoint(DIID_IKELMORAEvents, &FPoint);
    container->Release();
  }
  if (SUCCEEDED(hr)) {
    hr = FPoint->Advise(sink, &FCookie);
    // After a failed Advise there is no cookie, so the point is dropped here and Release will not
    // Unadvise it.
    if (FAILED(hr)) {
      FPoint->Release();
      FPoint = nullptr;
      FCookie = 0;
    }
  }
  disarm();
  return hr;
}

HRESULT Session::SetProperty(const std::string& name, VARIANT value) {
  const automation::InterfaceEntry* e = automation::FindEntry(name);
  // IDispatch requires a property put's value to be passed as the named argument
  // DISPID_PROPERTYPUT.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params {&value, &named, 1, 1};
  EXCEPINFO exception {};
  arm("setting " + name);
  // No result variant is asked for; the strings COM may put into exception are freed after the
  // call, and SysFreeString does nothing with null ones.
  HRESULT hr = FObject->Invoke(e->dispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                               &exception, nullptr);
  disarm();
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  return hr;
}

CallOutcome Session::Call(const Method& method, std::vector<Value>& args) {
  // Arguments are in call order: args[0] is the method's first parameter.
  const std::size_t count = args.size();
  // COM passes the arguments last first.
  std::vector<VARIANT> variants(count);
  // Storage for by-reference arguments, sized before any pointer into it is taken so the pointers
  // stay valid through Invoke; each index matches args, not the reversed variants.
  std::vector<BSTR> texts(count, nullptr);
  std::vector<LONG> numbers(count, 0);
  std::vector<VARIANT_BOOL> flags(count, VARIANT_FALSE);
  for (std::size_t i = 0; i < count; ++i) {
    // With three arguments a, b, c, variants holds c, b, a.
    VARIANT& v = variants[count - 1 - i];
    ::VariantInit(&v);
    const Value& a = args[i];
    // Only parameters marked inOut go by reference; arguments past the declared parameters go by
    // value.
    const bool byRef = i < method.params.size() && method.params[i].inOut;
    switch (a.type) {
      case ArgType::String:
        texts[i] = ToBstr(a.text);
        v.vt = byRef ? VT_BYREF | VT_BSTR : VT_BSTR;
        if (byRef) v.pbstrVal = &texts[i];
        else v.bstrVal = texts[i];
        break;
      case ArgType::Int:
        numbers[i] = a.number;
        v.vt = byRef ? VT_BYREF | VT_I4 : VT_I4;
        if (byRef) v.plVal = &numbers[i];
        else v.lVal = numbers[i];
        break;
      case ArgType::Bool:
        flags[i] = a.flag ? VARIANT_TRUE : VARIANT_FALSE;
        v.vt = byRef ? VT_BYREF | VT_BOOL : VT_BOOL;
        if (byRef) v.pboolVal = &flags[i];
        else v.boolVal = flags[i];
        break;
    }
  }
  // A method call has no named arguments.
  DISPPARAMS params {variants.data(), nullptr, static_cast<UINT>(count), 0};
  VARIANT result;
  ::VariantInit(&result);
  EXCEPINFO exception {};
  UINT badArgument = 0;
  arm(method.name);
  CallOutcome outcome;
  outcome.hr = FObject->Invoke(method.dispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                               &exception, &badArgument);
  disarm();

  // In-out values are copied back only when the call succeeded; on failure, args keep what was
  // sent.
  if (SUCCEEDED(outcome.hr)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i >= method.params.size() || !method.params[i].inOut) continue;
      switch (args[i].type) {
        case ArgType::String: args[i].text = FromBstr(texts[i]); break;
        case ArgType::Int: args[i].number = numbers[i]; break;
        case ArgType::Bool: args[i].flag = flags[i] != VARIANT_FALSE; break;
      }
    }
    // A method with no declared result leaves outcome.result as it is, and its variant is only
    // cleared.
    if (method.result) outcome.result = ReadResult(result, *method.result);
  } else if (outcome.hr == DISP_E_EXCEPTION) {
    // The exception may be filled in lazily, and the deferred fill-in must run before the
    // description is read.
    if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
    outcome.fault = FromBstr(exception.bstrDescription);
    // An exception without text is described by its scode, or by the HRESULT when scode is zero.
    if (outcome.fault.empty()) outcome.fault = Describe(exception.scode != 0 ? exception.scode : outcome.hr);
  } else {
    // A fault can also come back as the method's own failure code with the
    // object's error information beside it, rather than as an exception.
    IErrorInfo* info = nullptr;
    // S_OK means error information is present; S_FALSE means there is none.
    if (::GetErrorInfo(0, &info) == S_OK && info != nullptr) {
      BSTR source = nullptr;
      BSTR description = nullptr;
      info->GetSource(&source);
      info->GetDescription(&description);
      // Only error information from this server with a non-empty text becomes a fault; it is
      // reported as DISP_E_EXCEPTION, so callers handle it like an exception.
      if (FromBstr(source) == "ORBANTIS.KELMORA" && ::SysStringLen(description) > 0) {
        outcome.hr = DISP_E_EXCEPTION;
        outcome.fault = FromBstr(description);
      }
      ::SysFreeString(source);
      ::SysFreeString(description);
      info->Release();
    }
  }
  // In-out strings may have been replaced by the answer: the one in texts
  // is ours either way.
  for (std::size_t i = 0; i < count; ++i) ::SysFreeString(texts[i]);
  ::VariantClear(&result);
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  return outcome;
}

CallOutcome Session::Call(const std::string& name, std::vector<Value> args) {
  // An unknown name returns DISP_E_UNKNOWNNAME without any COM call.
  const Method* m = FindMethod(name);
  CallOutcome outcome;
  outcome.hr = DISP_E_UNKNOWNNAME;
  if (m == nullptr) return outcome;
  // Left-out in-out parameters start empty, as on the command line.
  for (std::size_t i = args.size(); i < m->params.size(); ++i) {
    // Every parameter past the given arguments is added with its declared type and default
    // contents: a method with parameters A, B and C, called with one argument, gets two empty
    // ones.
    Value empty;
    empty.type = m->params[i].type;
    args.push_back(empty);
  }
  outcome = Call(*m, args);
  // values carries the arguments as they stand after the call, with in-out answers copied back on
  // success.
  outcome.values = std::move(args);
  return outcome;
}

void Session::Release() {
  // Unadvise comes before the point's release, and both pointers are cleared, so a second Release,
  // as from the destructor, does nothing.
  if (FPoint != nullptr) {
    FPoint->Unadvise(FCookie);
    FPoint->Release();
    FPoint = nullptr;
  }
  if (FObject != nullptr) {
    FObject->Release();
    FObject = nullptr;
  }
}

std::string RegisterAdvice() {
  // Under Wine a registration for one user would only lead back here.
  if (UnderWine())
    return "Register the server once for all users: the installer does with /AllUsers, or run\n"
           "`orbantis.exe /RegServer`. COM then starts it when it is needed (Wine cannot start a server\n"
           "registered for one user alone).";
  // Outside Wine, both kinds of registration are offered.
  return "Register the server once: the installer does, or run `orbantis.exe /RegServer` as an administrator\n"
         "(for all users) or `orbantis.exe /RegServerPerUser` (for you). COM then starts it when it is needed.";
}

std::string Explain(HRESULT hr, const std::string& what) {
  // Every message starts with what failed and Describe's text; the cases below add what to do.
  std::string text = "orbantis-cli: " + what + " failed: " + Describe(hr);
  switch (hr) {
    case REGDB_E_CLASSNOTREG:
    case CO_E_CLASSSTRING:
    case REGDB_E_READREGDB:
    case CO_E_SERVER_EXEC_FAILURE:
    case CO_E_APPNOTFOUND:
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT): {
      // Wine says "not registered" also for a registered program that is
      // gone: the registration tells the two apart.
      const std::string server = RegisteredServer();
      // Checked first: a registration for this user alone still makes the merged HKEY_CLASSES_ROOT
      // view non-empty, and would otherwise be reported as a moved program.
      if (RegisteredForThisUserAloneUnderWine())
        text += "\nThe ORBANTIS server is registered for you alone, and Wine starts only a server registered for "
                "all users. Register it for all users instead: `orbantis.exe /UnregServerPerUser`, then "
                "`orbantis.exe /RegServer` (or uninstall and install again with /AllUsers).";
      else if (server.empty())
        text += "\nThe ORBANTIS server (class ORBANTIS.KELMORA) is not registered on this machine.\n" +
                RegisterAdvice();
      else
        text += "\nCOM could not start the ORBANTIS server registered as " + server +
                ". If that program was moved or removed, register it again from where it is now "
                "(`orbantis.exe /RegServer`), or run the installer again.";
      break;
    }
    case E_NOINTERFACE:
    case TYPE_E_LIBNOTREGISTERED:
    case REGDB_E_IIDNOTREG:
      text += "\nThe server started, but its interface cannot be reached from here: its type library may not be "
              "registered. Register the server again (`orbantis.exe /RegServer`).";
      break;
    case RPC_E_DISCONNECTED:
    case RPC_E_SERVER_DIED:
    case RPC_E_SERVER_DIED_DNE:
    case CO_E_OBJNOTCONNECTED:
    case HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE):
      // This case replaces the text instead of adding to it, leaving out the code's own
      // description.
      text = "orbantis-cli: " + what + " failed: the server went away (it ended or crashed) during the call.\n" +
             "Its log is " + ServerLogFolder() + "orbantis_log.txt; COM starts it again on the next run.";
      break;
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME:
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_TYPEMISMATCH:
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_BADVARTYPE:
      text += "\nThe server does not take this call as orbantis-cli made it: orbantis-cli and the server may be "
              "from different versions. Install both from the same build.";
      break;
    case E_ACCESSDENIED:
    case CO_E_RUNAS_LOGON_FAILURE:
      text += "\nCOM refused: the server may be running as another user (for example elevated, as an "
              "administrator). Run orbantis-cli and the server as the same user.";
      break;
    // Other codes get only the description.
    default:
      break;
  }
  return text;
}

std::string ExplainNoAnswer(const std::string& what) {
  // Uses the same timeout constant as arm, so the message names the limit the watchdog applies.
  return "orbantis-cli: " + what + " failed: no answer within " + std::to_string(kCallTimeoutSeconds) +
         " s.\nThe server may be stuck on the printer: check the cable, the port or address, and the log " +
         ServerLogFolder() + "orbantis_LOG.txt.";
}

}  // namespace orbantis::cli
