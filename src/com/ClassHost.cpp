#include "com/ClassHost.h"

#include <servprov.h>

#include "com/ClassFactory.h"
#include "foundation/Win32Text.h"
#include "uErrLog/uErrLog.h"
#include "ORBANTIS.h"

namespace orbantis::com {

namespace {
constexpr UINT kWithdraw = WM_APP + 1;
constexpr UINT kEndIfWithdrawn = WM_APP + 2;
constexpr UINT kRegisterAgain = WM_APP + 3;
constexpr UINT kStop = WM_APP + 4;
const wchar_t kWindowClass[] = L"ORBANTIS.ClassHost";
}  // namespace

// Sees each request before it runs on the host's thread. Wine's COM reaches
// a server's class object through the apartment's IServiceProvider (the
// "local server" it registered with the system); that call is the one that
// fails when the class was taken back after the client looked it up, so it
// is the one that registers the class again. Windows finds class objects
// its own way and stops handing them out when the last object goes
// (CoReleaseServerProcess): there this never fires.
class ClassHost::Filter final : public IMessageFilter {
 public:
  explicit Filter(ClassHost& host) : FHost(host) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
      *out = static_cast<IMessageFilter*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Owned by the host, which outlives its registration.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info) override {
    if (info != nullptr && info->iid == IID_IServiceProvider && !FHost.lateRequest()) return SERVERCALL_REJECTED;
    return SERVERCALL_ISHANDLED;
  }
  // The host calls out only to its own process's class object.
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return static_cast<DWORD>(-1); }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

 private:
  ClassHost& FHost;
};

ClassHost::ClassHost(IClassFactory& factory, std::function<bool()> admitLateRequest)
    : FFactory(factory), FAdmitLateRequest(std::move(admitLateRequest)) {}

ClassHost::~ClassHost() { Stop(); }

bool ClassHost::Start() {
  FAnchor = std::thread([this] { runAnchor(); });
  {
    std::unique_lock<std::mutex> guard(FLock);
    FChanged.wait(guard, [&] { return FFactoryStream != nullptr || FState == State::Failed; });
    if (FState == State::Failed) {
      guard.unlock();
      Stop();
      return false;
    }
  }
  FHost = std::thread([this] { runHost(); });
  std::unique_lock<std::mutex> guard(FLock);
  FChanged.wait(guard, [&] { return FState != State::Starting; });
  if (FState == State::Running) return true;
  guard.unlock();
  Stop();
  return false;
}

void ClassHost::Withdraw() {
  HWND window = FWindow;
  if (window != nullptr) ::SendMessageW(window, kWithdraw, 0, 0);
}

bool ClassHost::EndIfStillWithdrawn(const std::function<bool()>& decide) {
  HWND window = FWindow;
  return window != nullptr && ::SendMessageW(window, kEndIfWithdrawn, 0, reinterpret_cast<LPARAM>(&decide)) != 0;
}

void ClassHost::RegisterAgain() {
  HWND window = FWindow;
  if (FWithdrawn && window != nullptr) ::PostMessageW(window, kRegisterAgain, 0, 0);
}

void ClassHost::Stop() {
  if (FHost.joinable()) {
    HWND window = FWindow;
    if (window != nullptr) ::SendMessageW(window, kStop, 0, 0);
    FHost.join();
  }
  if (FAnchor.joinable()) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FAnchorMayEnd = true;
    }
    FChanged.notify_all();
    FAnchor.join();
  }
}

// The class object's home: a thread of the multithreaded apartment, alive
// as long as the server, so that the class object and the objects it makes
// stay reachable there.
void ClassHost::runAnchor() {
  ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const HRESULT kept = FKept.Keep();
  if (FAILED(kept)) {
    try {
      WRITE_EXE_LOG("The server's own object that keeps the interfaces registered could not be made (" +
                    win32::ErrorText(static_cast<DWORD>(kept)) + "); the server goes on without it.");
    } catch (...) {
      // A log that cannot be written must not stop the work it records.
    }
  }
  IStream* stream = nullptr;
  const HRESULT hr = ::CoMarshalInterThreadInterfaceInStream(IID_IClassFactory, &FFactory, &stream);
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (SUCCEEDED(hr)) {
      FFactoryStream = stream;
    } else {
      FResult = hr;
      FState = State::Failed;
    }
  }
  FChanged.notify_all();
  {
    std::unique_lock<std::mutex> guard(FLock);
    FChanged.wait(guard, [&] { return FAnchorMayEnd; });
    // Not taken by the host (it failed before): give the marshalled class
    // object back.
    if (FFactoryStream != nullptr) {
      ::CoReleaseMarshalData(FFactoryStream);
      FFactoryStream->Release();
      FFactoryStream = nullptr;
    }
  }
  FKept.Release();
  ::CoUninitialize();
}

void ClassHost::runHost() {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HRESULT hr = S_OK;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &ClassHost::WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  ::RegisterClassExW(&windowClass);  // already there when a server restarts its host
  HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (window == nullptr) hr = HRESULT_FROM_WIN32(::GetLastError());
  Filter filter(*this);
  if (SUCCEEDED(hr)) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    hr = ::CoRegisterMessageFilter(&filter, nullptr);
  }
  if (SUCCEEDED(hr)) {
    IStream* stream = nullptr;
    {
      std::lock_guard<std::mutex> guard(FLock);
      std::swap(stream, FFactoryStream);
    }
    hr = ::CoGetInterfaceAndReleaseStream(stream, IID_IClassFactory, reinterpret_cast<void**>(&FProxy));
  }
  if (SUCCEEDED(hr))
    hr = ::CoRegisterClassObject(CLSID_KELMORA, FProxy, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED,
                                 &FCookie);
  if (SUCCEEDED(hr)) hr = ::CoResumeClassObjects();
  {
    std::lock_guard<std::mutex> guard(FLock);
    FResult = hr;
    FState = SUCCEEDED(hr) ? State::Running : State::Failed;
    if (SUCCEEDED(hr)) FWindow = window;
  }
  FChanged.notify_all();
  if (SUCCEEDED(hr)) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  }
  revokeClass();
  {
    std::lock_guard<std::mutex> guard(FLock);
    FState = State::Stopped;
    FWindow = nullptr;
  }
  if (FProxy != nullptr) {
    FProxy->Release();
    FProxy = nullptr;
  }
  ::CoRegisterMessageFilter(nullptr, nullptr);
  if (window != nullptr) ::DestroyWindow(window);
  ::CoUninitialize();
}

// Host's thread.
void ClassHost::registerClass() {
  if (FCookie != 0 || FProxy == nullptr || FState != State::Running) return;
  if (SUCCEEDED(::CoRegisterClassObject(CLSID_KELMORA, FProxy, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &FCookie)))
    FWithdrawn = false;
}

// Host's thread.
void ClassHost::revokeClass() {
  if (FCookie == 0) return;
  FWithdrawn = true;
  ::CoRevokeClassObject(FCookie);
  FCookie = 0;
}

// Host's thread, from the filter: a client asks for the class object.
bool ClassHost::lateRequest() {
  if (FCookie != 0) return true;
  if (FState != State::Running || !FAdmitLateRequest()) return false;
  registerClass();
  return FCookie != 0;
}

LRESULT CALLBACK ClassHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<ClassHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kWithdraw:
      host->revokeClass();
      return 0;
    case kEndIfWithdrawn: {
      const auto& decide = *reinterpret_cast<const std::function<bool()>*>(lParam);
      return host->FCookie == 0 && host->FState == State::Running && decide() ? 1 : 0;
    }
    case kRegisterAgain:
      host->registerClass();
      return 0;
    case kStop:
      host->revokeClass();
      {
        std::lock_guard<std::mutex> guard(host->FLock);
        host->FState = State::Stopped;
      }
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace orbantis::com
