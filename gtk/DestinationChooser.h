#pragma once
// The chooser of a recovery Destination: a place on the Source itself is
// refused unless the person confirms the data-damage warning.
#include <string>

#include "gtk/FileChooser.h"

class Analyzer;

namespace gtk {

class DestinationChooser : public FileChooser {
 public:
  explicit DestinationChooser(const Analyzer& analyzer) : analyzer_(analyzer) {}

 protected:
  bool validate(GtkWindow* dialog, const std::string& path) override;

 private:
  const Analyzer& analyzer_;
};

// Whether path lies on a file system of the Source described by the drive
// description line: on the device itself or on one of its partitions
// ("drive letters" names them). devRoot is where the device nodes live.
bool pathIsOnSource(const std::string& path, const std::string& sourceDescription,
                    const std::string& devRoot = "/dev");

// The warning a write onto the Source asks before it goes ahead.
std::string dataDamageQuestion();

}  // namespace gtk
