// The serial numbers the service has learned of its printers, kept across
// restarts. The journal keeps receipts by serial number, and a journal read
// must never wait for a printer: one that is switched off, or held by
// another program, would hold the read for as long as the connect takes.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace orbantis::http {

class KnownSerials {
 public:
  // path: the file they are kept in; empty: kept in memory only.
  explicit KnownSerials(std::string path);
  // $XDG_STATE_HOME/ORBANTIS/http-serials.json, beside the journal.
  static std::string DefaultPath();

  // The serial number last learned for the printer of this id at this
  // connection (a printer moved in the config is learned again); empty when
  // none is known.
  std::string Find(const std::string& id, const std::string& connection) const;
  // Keeps it, in the file too (written whole, then renamed into place). A
  // file that cannot be written is not an error of the call that learned it:
  // the serial stays known until the service stops.
  void Remember(const std::string& id, const std::string& connection, const std::string& serial);

 private:
  struct Known {
    std::string connection;
    std::string serial;
  };
  void save();

  const std::string FPath;
  mutable std::mutex FLock;
  std::map<std::string, Known> FById;
};

}  // namespace orbantis::http
