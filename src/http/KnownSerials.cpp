/*
 * Keeps a serial number for each printer id, tied to the connection it was learned on, and loads
 * the table once from a JSON file when constructed. Find and Remember take the same lock. Each
 * change rewrites the whole file through a per-process temporary file and a rename.
 */
#include "http/KnownSerials.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "uErrLog/uErrLog.h"

namespace orbantis::http {

using nlohmann::json;

KnownSerials::KnownSerials(std::string path) : FPath(std::move(path)) {
  // An empty path leaves the table in memory only; save returns early for the same reason.
  if (FPath.empty()) return;
  std::ifstream in(FPath);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  // A damaged file only costs a connect: the serials are learned again.
  const json file = json::parse(text.str(), nullptr, false);
  if (!file.is_object() || !file.contains("printers") || !file["printers"].is_object()) return;
  for (const auto& [id, known] : file["printers"].items())
    if (known.is_object() && known.value("serial", json()).is_string() && known.value("connection", json()).is_string())
      FById[id] = {known["connection"].get<std::string>(), known["serial"].get<std::string>()};
}

std::string KnownSerials::DefaultPath() {
  try {
    return UserStateFolder() + "/ORBANTIS/http-serials.json";
  } catch (const std::exception&) {
    return {};  // no home: known until the service stops
  }
}

std::string KnownSerials::Find(const std::string& id, const std::string& connection) const {
  std::lock_guard lock(FLock);
  const auto it = FById.find(id);
  // A serial learned on a different connection counts as unknown, and an empty string is returned.
  return it != FById.end() && it->second.connection == connection ? it->second.serial : std::string();
}

void KnownSerials::Remember(const std::string& id, const std::string& connection, const std::string& serial) {
  if (serial.empty()) return;
  std::lock_guard lock(FLock);
  auto& known = FById[id];
  // Saving an unchanged entry again would only rewrite the same file.
  if (known.connection == connection && known.serial == serial) return;
  known = {connection, serial};
  // save runs while FLock is held, so two Remember calls cannot interleave their writes to the
  // file.
  save();
}

void KnownSerials::save() {
  if (FPath.empty()) return;
  json printers = json::object();
  for (const auto& [id, known] : FById) printers[id] = {{"connection", known.connection}, {"serial", known.serial}};
  const std::string text = json({{"printers", printers}}).dump(2) + "\n";
  const auto slash = FPath.rfind('/');
  if (slash != std::string::npos && slash > 0) ForceDirectories(FPath.substr(0, slash), 0700);
  // A name of this process's own: two services of one user may save at once.
  const std::string temporary = FPath + ".new." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // The text must be fully written and synced before the rename. If either step or the rename
  // fails, the old file stays and the temporary file is removed.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), FPath.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace orbantis::http
