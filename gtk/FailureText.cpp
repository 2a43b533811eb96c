/*
 * Builds dialog markup from an exception: its what() text, escaped, followed by an escaped request
 * to save the debug log and send it.
 */
#include "gtk/FailureText.h"

#include "gtk/dialogs/MessageDialog.h"
#include "main/Intl.h"

namespace gtk {

std::string failureText(const std::exception& failure) {
  return _("Exception: ") + escapeMarkup(failure.what()) + "\n\n" +
         escapeMarkup(_("Something went wrong inside Tolvex. Choose Options, Save Debug to save a log of it, and "
                        "send the log with a note of what you did."));
}

}  // namespace gtk
