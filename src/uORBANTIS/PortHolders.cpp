/*
 * Keeps a process-wide record, under one mutex, of which object holds each serial port name and of
 * each object's handover rule. Held records a holder, replacing any earlier one for that name;
 * Forget drops every port an object holds; SetRule installs or clears a rule. AskFor runs the
 * holder's rule with a release callback, removes the entry when the port is given, and otherwise
 * sleeps and asks again until its deadline.
 */
#include "uORBANTIS/PortHolders.h"

#include <map>
#include <mutex>
#include <thread>

#include "uORBANTIS/TKELMORA.h"

namespace orbantis::port_holders {
namespace {

std::mutex gLock;
std::map<std::string, TKELMORA*> gPorts;
std::map<TKELMORA*, Rule> gRules;

}  // namespace

void Held(const std::string& port, TKELMORA* holder) {
  std::lock_guard<std::mutex> guard(gLock);
  gPorts[port] = holder;
}

void Forget(TKELMORA* holder) {
  std::lock_guard<std::mutex> guard(gLock);
  for (auto it = gPorts.begin(); it != gPorts.end();) it = it->second == holder ? gPorts.erase(it) : std::next(it);
}

void SetRule(TKELMORA* object, Rule rule) {
  std::lock_guard<std::mutex> guard(gLock);
  // Because gLock is taken, clearing a rule waits for any AskFor that is running this rule.
  if (rule) gRules[object] = std::move(rule);
  else gRules.erase(object);
}

bool AskFor(const std::string& port, const TKELMORA* requester, std::chrono::milliseconds wait, std::string* said) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::chrono::milliseconds again {0};
    {
      std::lock_guard<std::mutex> guard(gLock);
      const auto held = gPorts.find(port);
      if (held == gPorts.end() || held->second == requester) return false;  // another program's, or ours
      TKELMORA* holder = held->second;
      const auto rule = gRules.find(holder);
      if (rule == gRules.end()) return false;
      // The holder's GiveUpPort runs only if the rule calls the callback, and then under gLock.
      const Reply reply = rule->second([holder, &port] { return holder->GiveUpPort(port); });
      if (reply.given) {
        gPorts.erase(held);
        *said = port + " was passed to a new connection: the object that held it had no call under way for the "
                       "grace time, and its client cannot be shown to be running.";
        return true;
      }
      again = reply.askAgainIn;
    }
    const auto now = std::chrono::steady_clock::now();
    // A zero delay ends the wait, as does a retry past the deadline: with 60 s allowed, 50 s gone
    // and 15 s asked, it returns false.
    if (again.count() <= 0 || now + again > until) return false;
    std::this_thread::sleep_for(again);
  }
}

}  // namespace orbantis::port_holders
