// Save Scan and Load Scan: the packed file at the edge, the questions and
// messages, and the Analyzer state they replace.
#include "scan/SavedScanFormat.h"
#include "session/SavedScan.h"

#include <stdexcept>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/InterfaceCallback.h"
#include "main/Intl.h"

namespace {

void showError(FrTreeInterface* ui, const char* text) {
  if (ui) ui->message(false, _(text), false, nullptr);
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

bool saveScan(const std::string& path, Analyzer& state, FrTreeInterface* ui) {
  std::string bytes = serializeScan(state.extent(), state.results(), state.foundFiles());
  if (!writePackedFile(path, bytes)) {
    showError(ui, N_("Cannot Save Scan"));
    return false;
  }
  state.setSaved(true);
  return true;
}

bool loadScan(const std::string& path, Analyzer& state, FrTreeInterface* ui) {
  std::string bytes;
  if (!readPackedFile(path, bytes)) {
    showError(ui, N_("Cannot Load Scan"));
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
