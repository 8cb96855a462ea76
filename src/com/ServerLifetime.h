// When the COM server ends.
//
// Started by COM (-Embedding), it ends when its last object is released (2 s
// later, unless a new object comes in the meantime; the value
// LingerMilliseconds of HKCU\Software\ORBANTIS sets another wait), and 30 s
// after start when no object was ever made. Ending, it first takes its class
// back from COM, so that a client asking from then on starts a new server;
// a request that was already on its way is served, and the server lives on
// (ClassHost). An object is never dropped for being idle: Windows releases
// the objects of a client that died (its COM ping, after minutes), and where
// nothing does (Wine has no ping) an idle object's port passes to the next
// client that asks for it (KelmoraObject, PortHolders.h), after
// HKCU\Software\ORBANTIS\HandoverSeconds (default 10) without a call.
// Objects whose clients' processes are seen to have ended count as released
// for the server's end: nobody can call them again.
// Started by hand, it runs until Exit in the tray menu.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace orbantis::com {

class ClassHost;

class ServerLifetime {
 public:
  static ServerLifetime& Instance();

  // quit: ends the server's message loop (any thread). host: where the
  // class is registered, taken back before the server ends.
  void Start(bool startedByCom, std::function<void()> quit, ClassHost* host = nullptr);
  void Stop();

  // Before the class object makes an object: false once the server decided
  // to end (the request is refused); else the object is counted
  // (CoAddRefServerProcess) and ObjectReleased must follow.
  bool AdmitObject();
  void ObjectReleased();
  // IClassFactory::LockServer; false when the server decided to end.
  bool LockServer(bool lock);
  // A client asked for the class object after it was taken back: false once
  // the server decided to end, else the server lives on.
  bool AdmitLateRequest();

  // The server ends whatever asked for it (the window's Exit too): no
  // object, lock or late request is admitted from now on.
  void Ending();

  // Around every call, so that the end waits for the calls under way.
  void CallStarted();
  void CallEnded();

  std::int32_t Objects() const { return FObjects.load(); }
  // Waits until no call runs (each ends within its printer's time-outs), at
  // most ms; false when one still runs.
  bool WaitForCalls(int ms) const;
  bool StartedByCom() const { return FStartedByCom; }

  // Seconds an object must have had no call before its port may pass to
  // another client (when its own cannot be shown to be running).
  static std::uint32_t HandoverSeconds();
  // How long the server waits after its last object before it ends.
  static std::uint32_t LingerMilliseconds();

 private:
  void quitOnce();
  void watch();
  void lastReferenceGone();
  // Takes the class back, gives requests already on their way time to
  // arrive, then ends unless one came or an object is alive. True: it ends.
  bool endWithNoObject();
  // Under FAdmission: no object and no lock, so the server ends.
  bool decideToEnd();
  // Every object left was made by a client whose process has ended.
  bool onlyObjectsOfEndedClients() const;

  bool FStartedByCom = false;
  std::function<void()> FQuit;
  ClassHost* FHost = nullptr;
  // Taken by admissions and by the decision to end, so that no object is
  // made after the server decided to end.
  std::mutex FAdmission;
  std::atomic<bool> FQuitCalled {false};
  std::atomic<std::int32_t> FObjects {0};
  std::atomic<std::int32_t> FLocks {0};  // LockServer(TRUE) not yet undone
  std::atomic<bool> FEverCreated {false};
  std::atomic<std::int32_t> FCallsUnderWay {0};
  std::atomic<bool> FQuitting {false};
  std::atomic<std::uint64_t> FEndAt {0};  // when the server ends; 0: not planned
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::thread FWatchdog;
};

// Counts a call while it runs.
class CallScope {
 public:
  CallScope() { ServerLifetime::Instance().CallStarted(); }
  ~CallScope() { ServerLifetime::Instance().CallEnded(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

}  // namespace orbantis::com
