/*
 * Turns a recovery's result into the translated messages both front ends show. recoverSetupText
 * picks one sentence from the Destination setup status. It fills that sentence with setupPath and,
 * where the sentence has room for one, setupReason. recoverProblemsText stacks one line per kind
 * of trouble and closes with a pointer to the report.
 */
#include "session/RecoverWords.h"

#include "main/Intl.h"
#include "main/Text.h"
#include "tree/Parser.h"

namespace session {

std::string recoverSetupText(const tree::RecoverResult& result) {
  const std::string& path = result.setupPath;
  const std::string& reason = result.setupReason;
  switch (result.setup) {
    case tree::RecoverSetup::Ready:
      // Ready means the Destination could be used, so there is no message.
      return std::string();
    case tree::RecoverSetup::OnSource:
      return formatText(_("The Destination %1 cannot be used: %2 Recovered files must go to another disk."), path,
                        reason);
    case tree::RecoverSetup::CannotMakeFolder:
      return formatText(_("Cannot make the Destination folder %1: %2."), path, reason);
    case tree::RecoverSetup::NotAFolder:
      return formatText(_("The Destination %1 is not a folder."), path);
    case tree::RecoverSetup::CannotWrite:
      return formatText(_("Cannot write in the Destination folder %1: %2."), path, reason);
    case tree::RecoverSetup::FolderIsFile:
      return formatText(_("%1 exists and is not a folder; choose another Destination."), path);
    case tree::RecoverSetup::CannotMakeReport:
      return formatText(_("Cannot make the report %1 on the Destination: %2."), path, reason);
  }
  // Reached only for a setup value outside the listed cases.
  return std::string();
}

std::string recoverProblemsText(const tree::RecoverResult& result) {
  std::string text;
  // A full Destination outranks a plain interruption, so at most one of these two lines is added.
  if (result.destinationFull) text += std::string(_("The Destination is full: the recovery was stopped.")) + "\n";
  else if (result.interrupted) text += std::string(_("The recovery was stopped.")) + "\n";
  if (result.failedFiles > 0)
    text += formatText(ngettext_tvx("%1 file was not recovered.", "%1 files were not recovered.",
                                    static_cast<unsigned long>(result.failedFiles)),
                       formatCount(result.failedFiles)) +
            "\n";
  if (result.splitFiles > 0) text += std::string(_("Some files have been split into volumes.")) + "\n";
  if (result.errorFiles > 0) text += std::string(_("Some files have been recovered with errors.")) + "\n";
  // The report pointer is added only after some other line was, so an empty result means there is
  // nothing to report.
  if (!text.empty()) text += _("\nSee report that follows this message.");
  return text;
}

}  // namespace session
