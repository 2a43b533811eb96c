/*
 * Builds the texts the person reads about a recovery: a fixed hint, a confirmation of what is
 * selected and where it goes, and the closing message. Both counted messages turn their numbers
 * into words through tree::countsText, so the confirmation and the result describe files and
 * folders the same way.
 */
#include "gtk/browser/RecoverWords.h"

#include "main/Intl.h"
#include "main/Text.h"
#include "tree/Parser.h"

namespace gtk {

std::string recoverHintText() {
  return _("To recover individual files, right mouse click on the file. A red check-mark will appear, indicating "
           "the file has been tagged for recovery. Then, press the [Recover] button from the Menu Bar to start the "
           "recovery process.\n\nTo recover all files and folders, right mouse click on the \"Root\" folder (top "
           "left-hand column of folder listings). A red check-mark will appear, indicating all files have been "
           "tagged for recovery. Then, click the [Recover] button from the Menu Bar to start the recovery process.");
}

std::string recoverConfirmText(const tree::ParseCounts& selected, const std::string& folder) {
  // Only the words go through _(); the ": " and the newline are added here, so a translation
  // cannot change the two-line layout.
  return std::string(_("Selected")) + ": " + tree::countsText(selected) + "\n" + _("Destination") + ": " + folder;
}

std::string recoverDoneText(const tree::RecoverResult& result) {
  return _("You have recovered ") + tree::countsText(result.recovered) + ".\n\n" +
         _("To confirm the validity of a file refer to the \"Status\" column and the F1 Help notes. To view and use "
           "the recovered data, the Destination Drive should now be attached to a working computer.");
}

}  // namespace gtk
