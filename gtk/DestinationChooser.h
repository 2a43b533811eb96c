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

// The warning a write onto the Source asks before it goes ahead.
std::string dataDamageQuestion();

}  // namespace gtk
