// Which object of this process holds which serial port, and how one that
// sits idle gives it up to another object that asks for it.
//
// A till that crashed, or a script that ended without releasing its
// object, leaves the object and its open port behind wherever nothing tells
// the server that the client is gone (COM under Wine has no ping). Rather
// than drop objects for being idle (a live till idle for an hour would lose
// its object), the port passes on demand: when an object's connect finds
// its serial port held by another object of this process, the holder is
// asked to give it up. Whether it may is the face's to say (a face that
// knows its clients, as the bus does, never installs a rule, and its
// objects keep their ports); the COM face lets an object give its port up
// once it has had no call under way for a grace time and its client cannot
// be shown to be running. The object that gave its port up answers its next
// call with the reason and what to do; receipts left open on the printer
// are settled by the receipt rules of whoever connects, never by it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace orbantis {

class TKELMORA;

namespace port_holders {

// What the holder's face answers when its port is asked for.
struct Reply {
  bool given = false;
  // Not given yet, but may be after this long (the holder has been idle,
  // not yet for the whole grace time); zero: not given (a call is under
  // way, or the client is shown to be running).
  std::chrono::milliseconds askAgainIn {0};
};

// The face's rule for one object: release is the object's own giving up
// (false when it cannot now, during a logo transfer); the rule runs it, with
// the object's calls held back, when the object may give its port up.
// Called under the registry's lock: it must not wait.
using Rule = std::function<Reply(const std::function<bool()>& release)>;

// The object opened port (a serial device name) and holds it.
void Held(const std::string& port, TKELMORA* holder);
// The object holds no port any more.
void Forget(TKELMORA* holder);
// The object's rule, or none (nullptr). Setting none waits for a handover of
// this object's port under way, so that the rule's owner can go.
void SetRule(TKELMORA* object, Rule rule);

// For requester's connect, which found port held: asks its holder in this
// process, waiting at most wait for a holder that becomes idle long enough.
// True when the holder gave the port up; said then holds the line to log.
bool AskFor(const std::string& port, const TKELMORA* requester, std::chrono::milliseconds wait, std::string* said);

}  // namespace port_holders
}  // namespace orbantis
