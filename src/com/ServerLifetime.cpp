#include "com/ServerLifetime.h"

#include "com/ClassHost.h"
#include "com/KelmoraObject.h"

#include <objbase.h>
#include <windows.h>

#include "foundation/Clock.h"
#include "uErrLog/uErrLog.h"

namespace orbantis::com {

namespace {
constexpr std::uint64_t kNoObjectMs = 30000;
// After the last object, the server lingers this long before it ends: a till
// that makes an object per receipt keeps one running server instead of
// starting one per receipt.
constexpr std::uint32_t kLingerMs = 2000;
// How long an object must have had no call before its port may pass to
// another client that asks for it (when its own client cannot be shown to
// be running): short, so that a till after a crashed one waits seconds,
// not the minutes of COM's ping.
constexpr std::uint32_t kHandoverSeconds = 10;
// After the class is taken back, how long a request that looked it up just
// before may take to reach the server. Nobody waits for it: a new client
// starts a new server meanwhile.
constexpr std::chrono::milliseconds kLateRequests {2000};
}

ServerLifetime& ServerLifetime::Instance() {
  static ServerLifetime lifetime;
  return lifetime;
}

std::uint32_t ServerLifetime::LingerMilliseconds() {
  DWORD value = 0, size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\ORBANTIS", L"LingerMilliseconds", RRF_RT_REG_DWORD, nullptr,
                     &value, &size) == ERROR_SUCCESS)
    return value;
  return kLingerMs;
}

std::uint32_t ServerLifetime::HandoverSeconds() {
  DWORD value = 0, size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\ORBANTIS", L"HandoverSeconds", RRF_RT_REG_DWORD, nullptr,
                     &value, &size) == ERROR_SUCCESS)
    return value;
  return kHandoverSeconds;
}

void ServerLifetime::Start(bool startedByCom, std::function<void()> quit, ClassHost* host) {
  FStartedByCom = startedByCom;
  FQuit = std::move(quit);
  FHost = host;
  if (FStartedByCom) FWatchdog = std::thread([this] { watch(); });
}

void ServerLifetime::Stop() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FWatchdog.joinable()) FWatchdog.join();
}

void ServerLifetime::quitOnce() {
  {
    std::lock_guard<std::mutex> admission(FAdmission);
    FQuitting = true;
  }
  if (FQuitCalled.exchange(true)) return;
  ::CoSuspendClassObjects();
  if (FQuit) FQuit();
}

void ServerLifetime::Ending() {
  std::lock_guard<std::mutex> admission(FAdmission);
  FQuitting = true;
}

bool ServerLifetime::AdmitObject() {
  {
    std::lock_guard<std::mutex> admission(FAdmission);
    if (FQuitting) return false;
    ::CoAddRefServerProcess();
    FEndAt = 0;
    FEverCreated = true;
    ++FObjects;
  }
  // A client that held the class object from before it was taken back:
  // the server lives on, and takes requests again.
  if (FHost != nullptr) FHost->RegisterAgain();
  return true;
}

bool ServerLifetime::AdmitLateRequest() {
  std::lock_guard<std::mutex> admission(FAdmission);
  if (FQuitting) return false;
  // Should the client never make its object, the server ends later all the
  // same.
  if (FStartedByCom && FObjects == 0 && FLocks == 0) {
    FEndAt = GetTickCount64() + LingerMilliseconds();
    FWake.notify_all();
  }
  return true;
}

bool ServerLifetime::onlyObjectsOfEndedClients() const {
  const std::int32_t objects = FObjects;
  return objects > 0 && KelmoraObject::ObjectsOfEndedClients() >= objects;
}

bool ServerLifetime::decideToEnd() {
  std::lock_guard<std::mutex> admission(FAdmission);
  if (FLocks > 0 || (FObjects > 0 && !onlyObjectsOfEndedClients())) return false;
  FQuitting = true;
  return true;
}

bool ServerLifetime::endWithNoObject() {
  if (FHost == nullptr) return decideToEnd();
  try {
    WRITE_EXE_LOG("Nothing holds the server: its class is taken back from COM, new clients start a new server.");
  } catch (...) {
    // A log that cannot be written must not stop the work it records.
  }
  FHost->Withdraw();
  {
    std::unique_lock<std::mutex> guard(FLock);
    if (FWake.wait_for(guard, kLateRequests, [&] { return FStopping; })) return false;
  }
  // Decided on the host's thread: no request for the class runs meanwhile.
  if (FHost->EndIfStillWithdrawn([this] { return decideToEnd(); })) return true;
  if (FHost != nullptr) FHost->RegisterAgain();
  return false;
}

void ServerLifetime::ObjectReleased() {
  --FObjects;
  if (::CoReleaseServerProcess() == 0) lastReferenceGone();
}

bool ServerLifetime::LockServer(bool lock) {
  if (lock) {
    {
      std::lock_guard<std::mutex> admission(FAdmission);
      if (FQuitting) return false;
      ::CoAddRefServerProcess();
      ++FLocks;
      FEverCreated = true;  // a client that locks the server means to use it
      FEndAt = 0;
    }
    if (FHost != nullptr) FHost->RegisterAgain();
  } else {
    --FLocks;
    if (::CoReleaseServerProcess() == 0) lastReferenceGone();
  }
  return true;
}

bool ServerLifetime::WaitForCalls(int ms) const {
  for (int waited = 0; FCallsUnderWay > 0 && waited < ms; waited += 50) ::Sleep(50);
  return FCallsUnderWay == 0;
}

void ServerLifetime::lastReferenceGone() {
  if (!FStartedByCom) return;
  FEndAt = GetTickCount64() + LingerMilliseconds();
  FWake.notify_all();
}

void ServerLifetime::CallStarted() { ++FCallsUnderWay; }

void ServerLifetime::CallEnded() {
  --FCallsUnderWay;
}

void ServerLifetime::watch() {
  const std::uint64_t start = GetTickCount64();
  std::unique_lock<std::mutex> guard(FLock);
  while (!FStopping) {
    FWake.wait_for(guard, std::chrono::milliseconds(250));
    if (FStopping || FQuitting) return;
    const std::uint64_t now = GetTickCount64();
    // Objects whose clients have all ended (a till that crashed, where COM
    // has no ping to release them) hold the server no more than released
    // ones: it ends as after the last release.
    const bool abandoned = FLocks == 0 && onlyObjectsOfEndedClients();
    if (abandoned && FEndAt == 0) FEndAt = now + LingerMilliseconds();
    const std::uint64_t endAt = FEndAt;
    const bool lastObjectGone = endAt != 0 && now >= endAt;
    const bool neverAsked = !FEverCreated && now - start >= kNoObjectMs;
    if ((lastObjectGone || neverAsked) && (FObjects == 0 || abandoned) && FLocks == 0) {
      guard.unlock();
      const bool ends = endWithNoObject();
      guard.lock();
      if (ends) {
        try {
          WRITE_EXE_LOG(abandoned        ? "The programs that made the objects left have ended: the server ends."
                        : lastObjectGone ? "The last object was released: the server ends."
                                         : "No object was asked for within 30 s of the start: the server ends.");
        } catch (...) {
          // A log that cannot be written must not stop the work it records.
        }
        guard.unlock();
        quitOnce();
        return;
      }
      // Stopped by hand (the window's Exit) while the class was withdrawn:
      // that stop ends the server, and no client is being served.
      if (FStopping) return;
      // A client came as the server was ending: it is served, and the
      // server ends later when nothing holds it.
      try {
        WRITE_EXE_LOG("A client asked for an object as the server was ending: it is served, the server goes on.");
      } catch (...) {
        // A log that cannot be written must not stop the work it records.
      }
      if (FObjects == 0 && FLocks == 0 && FEndAt == 0) FEndAt = GetTickCount64() + LingerMilliseconds();
      continue;
    }
  }
}

}  // namespace orbantis::com
