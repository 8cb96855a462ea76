/*
 * Keeps the text logs and the start-up error-log set-up. Each writer builds one line and appends
 * it to a file named from ProgramName(). INIT_ERR_SUPPORT stores the window handle and caption in
 * one shared state under its mutex, then chooses and creates the start-up log folder. The
 * accessors below read back what it stored.
 */
#include "uErrLog/uErrLog.h"

#include <mutex>

#include "foundation/Strings.h"
#include "uErrLog/LogFiles.h"

namespace orbantis {
namespace {

struct ErrSupportState {
  std::mutex lock;
  void* handle = nullptr;
  std::string caption;
  std::string startupLogFolder;
};

// Function-local static: it is built on the first call, whichever caller comes first.
ErrSupportState& errSupport() {
  static ErrSupportState state;
  return state;
}

}  // namespace

const std::string& ProgramName() {
  static const std::string name = "orbantis";
  return name;
}

std::string LogFileName() { return ProgramName() + "_LOG.txt"; }

// The folder is joined to the file name without a separator, so it must already end with "/".
void WRITE_LOG(const std::string& folder, const std::string& text) {
  AppendToFile(folder + LogFileName(), LogDateTime() + ":" + text + "\r\n");
}

void WRITE_LOG_RAW(const std::string& folder, const std::string& text) {
  AppendToFile(folder + LogFileName(), text + "\r\n");
}

void WRITE_EXE_LOG(const std::string& text) {
  // An installed program's folder is not writable: the program-side log lives
  // in a folder of the user's (ProgramLogFolder).
  std::string folder = ProgramLogFolder();
  ForceDirectories(folder);
  // "_log.txt" here, against "_LOG.txt" in LogFileName().
  AppendToFile(folder + ProgramName() + "_log.txt", LogDateTime() + ":" + text + "\r\n");
}

bool INIT_ERR_SUPPORT(void* windowHandle, const std::string& caption, const std::string& personalFolder,
                      const std::string& appDataFolder) {
  auto& state = errSupport();
  std::lock_guard<std::mutex> guard(state.lock);
  try {
    state.handle = windowHandle;
    state.caption = caption;

    // E.g. personal "/home/u/Docs" and caption "ORBANTIS" give "/home/u/Docs/ORBANTIS/".
    const std::string documents = IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(personalFolder) + caption);
    const std::string application = IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(appDataFolder) + caption);
    const bool documentsUsable = ForceDirectories(documents);
    const bool applicationUsable = ForceDirectories(application);
    // Fails only when neither folder can be made; the documents folder wins when both can.
    if (!documentsUsable && !applicationUsable) return false;

    const std::string folder = IncludeTrailingPathDelimiter((documentsUsable ? documents : application) + "LOG_FOLDER");
    if (!ForceDirectories(folder)) return false;
    state.startupLogFolder = folder;

    const std::string file = folder + LogFileName();
    // An existing log is left as it is, with no new line.
    if (FileExists(file)) return true;
    try {
      WRITE_LOG(folder, "Log file creation");
    } catch (const std::exception& e) {
      try {
        WRITE_LOG(folder, std::string("SET_LOG_FOLDER :") + e.what());
      } catch (...) {
        // A log that cannot be written must not stop the work it records.
      }
    }
    // The result rests on the file existing, not on which write succeeded.
    return FileExists(file);
  } catch (...) {
    // The false returns above are not faults; only a thrown failure becomes this Exception.
    throw Exception("INIT_ERR_SUPPORT");
  }
}

void* ErrSupportWindowHandle() {
  std::lock_guard<std::mutex> guard(errSupport().lock);
  return errSupport().handle;
}

const std::string& ErrSupportCaption() { return errSupport().caption; }

const std::string& StartupLogFolder() { return errSupport().startupLogFolder; }

}  // namespace orbantis
