// Where COM finds the class object, and how the server takes it back when
// it ends without failing a client that is on its way.
//
// A client's COM asks the system for the server's class object and then
// calls into the server for it: two steps, with time between them. A server
// that takes its class back in that gap fails the client, and Wine hands out
// the class object until it is taken back (its CoSuspendClassObjects does
// nothing). So the class is registered from a thread of its own (a
// single-threaded apartment, the host) whose message filter sees every
// request before it runs: a request that arrives after the class was taken
// back registers it again and is served, and the server lives on. Only once
// no such request came for a while, and on the host's thread, where no
// request can run meanwhile, does the server decide to end.
//
// The objects do not live on the host's thread: the class object lives in
// the multithreaded apartment, and the host registers a proxy to it, so a
// client talks to the class object and its objects directly and tills'
// calls run side by side on COM's pool.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "com/KeptInterfaces.h"

namespace orbantis::com {

class ClassHost {
 public:
  // admitLateRequest: on the host's thread, for a request that reached the
  // server after its class was taken back; true when the server takes it
  // (false once it decided to end).
  ClassHost(IClassFactory& factory, std::function<bool()> admitLateRequest);
  ~ClassHost();
  ClassHost(const ClassHost&) = delete;
  ClassHost& operator=(const ClassHost&) = delete;

  // Registers the class; false when COM refused (Result says why).
  bool Start();
  HRESULT Result() const { return FResult; }
  // Takes the class back from COM; a client that asks from now on gets a
  // new server. Returns once done (any thread but the host's).
  void Withdraw();
  // On the host's thread: when the class is still taken back, runs decide
  // and returns its answer; false when a request registered it again.
  bool EndIfStillWithdrawn(const std::function<bool()>& decide);
  // A request reached the class object while the class was taken back:
  // registers it again soon (any thread).
  void RegisterAgain();
  // Takes the class back and ends both threads.
  void Stop();

 private:
  class Filter;
  void runAnchor();
  void runHost();
  void registerClass();
  void revokeClass();
  bool lateRequest();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  IClassFactory& FFactory;
  std::function<bool()> FAdmitLateRequest;
  std::thread FAnchor;
  std::thread FHost;
  std::mutex FLock;
  std::condition_variable FChanged;
  enum class State { Starting, Running, Failed, Stopped } FState = State::Starting;
  bool FAnchorMayEnd = false;
  IStream* FFactoryStream = nullptr;  // the class object marshalled in the multithreaded apartment
  KeptInterfaces FKept;               // anchor's thread
  HRESULT FResult = S_OK;
  std::atomic<HWND> FWindow {nullptr};  // the host's, to send it work
  std::atomic<bool> FWithdrawn {false};
  // Host's thread only:
  IClassFactory* FProxy = nullptr;  // the class object, as the host reaches it
  DWORD FCookie = 0;
};

}  // namespace orbantis::com
