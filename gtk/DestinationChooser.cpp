#include "gtk/DestinationChooser.h"

#include "gtk/MessageDialog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "session/Analyzer.h"
#include "storage/SourceOverlap.h"

namespace gtk {

std::string dataDamageQuestion() {
  return _("<span color=\"red\">Warning:</span> this operation can cause data damage!\n\nAre you sure you want to "
           "write data to the source media?");
}

bool DestinationChooser::validate(GtkWindow* dialog, const std::string& path) {
  if (!analyzer_.hasDriver()) return true;
  if (!pathIsOnDevice(path, analyzer_.driver().properties().get("OPTIONS"))) return true;
  return (showMessage(kMessageQuestion, dataDamageQuestion(), dialog, true) & 1) == 0;
}

}  // namespace gtk
