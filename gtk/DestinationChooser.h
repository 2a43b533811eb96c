#pragma once
// The chooser of a recovery Destination: a place on the Source itself is
// refused unless the person confirms the data-damage warning.
#include <string>
#include <vector>

#include "gtk/dialogs/FileChooser.h"

class Analyzer;

namespace gtk {

class DestinationChooser : public FileChooser {
 public:
  DestinationChooser(const Analyzer& analyzer, const std::vector<std::string>& virtualDrivers)
      : analyzer_(analyzer), virtualDrivers_(virtualDrivers) {}

 protected:
  bool validate(GtkWindow* dialog, const std::string& path) override;

 private:
  const Analyzer& analyzer_;
  const std::vector<std::string>& virtualDrivers_;
};

// The warning a write onto the Source asks before it goes ahead.
std::string dataDamageQuestion();

}  // namespace gtk
