/*
 * Accepts a chosen Destination at once unless it could write into what the current Source reads;
 * in that case the data-damage question decides.
 */
#include "gtk/DestinationChooser.h"

#include "gtk/dialogs/MessageDialog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "session/Analyzer.h"
#include "gtk/AppState.h"

namespace gtk {

std::string dataDamageQuestion() {
  return _("<span color=\"red\">Warning:</span> this operation can cause data damage!\n\nAre you sure you want to "
           "write data to the source media?");
}

bool DestinationChooser::validate(GtkWindow* dialog, const std::string& path) {
  std::string why;
  // The guard's explanation in why is not shown here; the warning question stands in for it.
  if (!writesToCurrentSource(analyzer_, virtualDrivers_, path, why)) return true;
  return (showMessage(kMessageQuestion, dataDamageQuestion(), dialog, true) & 1) == 0;
}

}  // namespace gtk
