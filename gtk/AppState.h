#pragma once
// What lives for the whole run and the windows share: the configuration, the
// user interface, the Analyzer with its Source, the device tree, the
// Destination and the choosers that remember their folders.
#include <string>
#include <vector>

#include "gtk/DestinationChooser.h"
#include "gtk/Interface.h"
#include "gtk/dialogs/FileChooser.h"
#include "main/Config.h"
#include "session/Analyzer.h"
#include "storage/linux/DrivesVFS.h"

namespace gtk {

// The clone Destination chosen in the wizard.
struct Destination {
  std::string id;
  std::string description;
  std::string treePath;
};

struct AppState {
  explicit AppState(Config& configStore);

  Config& config;
  Interface ui;
  Analyzer analyzer;
  // A scan (or a loaded one) exists for the current Source.
  bool scanExists = false;
  // The drives panel's path (ids from the top down) to the Source's row, to
  // show it chosen when the source page is shown again.
  std::string sourceTreePath;
  // The Source ID the scan page last set the Analyzer up for.
  std::string scanSetUpFor;
  DrivesVFS drives;
  std::vector<std::string> virtualDrivers;
  Destination destination;
  DestinationChooser destinationChooser;  // after virtualDrivers, which it reads
  FileChooser scanChooser;
  FileChooser reportChooser;
};

// The files and devices the current Source reads; none without a Source.
std::vector<std::string> currentSourcePaths(const Analyzer& analyzer, const std::vector<std::string>& virtualDrivers);

// Whether writing target (a file, folder or device, made or not) could change
// what the current Source reads; why then says how. False without a Source.
bool writesToCurrentSource(const Analyzer& analyzer, const std::vector<std::string>& virtualDrivers,
                           const std::string& target, std::string& why);

}  // namespace gtk
