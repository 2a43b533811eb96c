// Save Scan and Load Scan: the packed file at the edge, the questions and
// messages, and the Analyzer state they replace.
#include "scan/SavedScanFormat.h"
#include "session/SavedScan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/InterfaceCallback.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace {

void showError(FrTreeInterface* ui, const char* text, const std::string& detail = std::string()) {
  if (ui) ui->message(false, detail.empty() ? std::string(_(text)) : std::string(_(text)) + "\n" + detail, false, nullptr);
}

// The largest file a saved scan of this Source can be: a generous bound per
// sector (a scan records at most a few hits per sector, compressed) with room
// for small Sources, never more than the 32-bit lengths of the format allow.
uint64_t maxScanFileBytes(const Analyzer& state) {
  constexpr uint64_t kMinBytes = 64ull << 20;
  constexpr uint64_t kBytesPerSector = 64;
  constexpr uint64_t kFormatLimit = 5ull << 30;
  const uint64_t sectors = state.hasDriver() ? state.driver().sectorCount() : 0;
  const uint64_t bound = sectors > kFormatLimit / kBytesPerSector ? kFormatLimit : sectors * kBytesPerSector;
  return std::min(kFormatLimit, std::max(kMinBytes, bound));
}

std::string readProblemText(const std::string& path, ReadProblem problem, int error, uint64_t limit) {
  switch (problem) {
    case ReadProblem::NotRegular:
      return formatText(_("%1 is not a file."), path);
    case ReadProblem::TooLarge:
      return formatText(_("%1 is larger than a saved scan of this Source can be (%2); it is no saved scan."), path,
                        formatSize(limit));
    case ReadProblem::CannotOpen:
    case ReadProblem::CannotRead:
      return path + ": " + std::strerror(error) + ".";
    default:
      return formatText(_("%1 is no saved scan."), path);
  }
}

// Yes and No, No the default. Without anyone to ask the answer is No.
bool askDifferentDrive(FrTreeInterface* ui, const std::string& storedDescription) {
  if (!ui) return false;
  std::string text = std::string(_("This saved scan is from a different drive.")) + "\n(" + storedDescription + ")\n" +
                     _("Do you want to Load the Scan anyway?");
  return (ui->message(true, text, true, nullptr) & kMessageNotYes) == 0;
}

// Everything a load replaces, read in full before any of it reaches the Analyzer.
struct LoadedScan {
  ScanExtent extent;
  ScanResults results;
  std::vector<FoundFile> found;
};

bool parseLoad(const std::string& bytes, const ScanExtent& current, FrTreeInterface* ui, LoadedScan& loaded) {
  try {
    Unserializer in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint64_t version = 0;
    if (!readScanHeader(in, version, loaded.extent)) {
      DebugLog() << "DriveDescrFile(190): " << version << "\n";
      showError(ui, N_("Cannot Load Scan"));
      return false;
    }
    if (loaded.extent.description != current.description && !askDifferentDrive(ui, loaded.extent.description))
      return false;
    readScanBody(in, version, loaded.results, loaded.found);
    return true;
  } catch (const std::runtime_error&) {
    DebugLog() << "DriveDescrFile(241)" << "\n";
    showError(ui, N_("Cannot Load Scan"));
    return false;
  }
}

}  // namespace

bool isSavedScan(const std::string& path, uint64_t limit) {
  std::string bytes;
  ReadProblem problem;
  if (!readPackedRegularFile(path, limit, bytes, problem)) return false;
  try {
    Unserializer in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint64_t version = 0;
    ScanExtent extent;
    return readScanHeader(in, version, extent);
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool saveScan(const std::string& path, Analyzer& state, FrTreeInterface* ui) {
  // Only an earlier saved scan is replaced: a name that already holds anything
  // else (an image, a device, a link) is left as it is.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || !isSavedScan(path, maxScanFileBytes(state)))) {
    DebugLog() << "DriveDescrFile(120): " << path << "\n";
    showError(ui, N_("Cannot Save Scan"), formatText(_("%1 exists and is no saved scan; it is left as it is."), path));
    return false;
  }
  std::string bytes = serializeScan(state.extent(), state.results(), state.foundFiles());
  if (!replacePackedFile(path, bytes)) {
    showError(ui, N_("Cannot Save Scan"), path + ": " + std::strerror(errno) + ".");
    return false;
  }
  state.setSaved(true);
  return true;
}

bool loadScan(const std::string& path, Analyzer& state, FrTreeInterface* ui) {
  std::string bytes;
  ReadProblem problem = ReadProblem::None;
  const uint64_t limit = maxScanFileBytes(state);
  if (!readPackedRegularFile(path, limit, bytes, problem)) {
    showError(ui, N_("Cannot Load Scan"), readProblemText(path, problem, errno, limit));
    DebugLog() << "DriveDescrFile(256)" << "\n";
    return false;
  }
  LoadedScan loaded;
  if (!parseLoad(bytes, state.extent(), ui, loaded)) {
    DebugLog() << "DriveDescrFile(261)" << "\n";
    return false;
  }
  state.extent() = std::move(loaded.extent);
  state.results() = std::move(loaded.results);
  state.foundFiles() = std::move(loaded.found);
  state.setSaved(true);
  return true;
}
