// One stub of each interface the clients use, kept for the server's whole
// life on an object no client gets. Wine's RPC layer unregisters an
// interface when its last stub in the process goes, and waits there for the
// calls on it to end; a call that is just ending can miss that wait and
// leave it waiting for ever (it checks whether to wake the waiter before the
// waiter has said it waits). The release that took the last stub then never
// returns, nor does the client that released. A till that takes an object
// per receipt releases it right after its last call, every time, so the
// window is met. With a stub of each interface always there, no interface
// is unregistered while the server serves. Windows needs none of this; the
// cost there is one idle object.
#pragma once

#include <vector>

#include <oaidl.h>
#include <objbase.h>

namespace orbantis::com {

class KeptInterfaces {
 public:
  // On a thread of the multithreaded apartment, where the objects live.
  HRESULT Keep();
  // On the same apartment, at the end, when no client is served any more:
  // the stubs are disconnected, then released.
  void Release();

 private:
  IUnknown* FObject = nullptr;
  IUnknown* FPoint = nullptr;
  std::vector<ITypeInfo*> FTypes;
  std::vector<IStream*> FStreams;
};

}  // namespace orbantis::com
