// The file browser's commands that show or copy one entry or the whole
// tree: View File, Properties, Information and the two reports.
#include <sstream>

#include "gtk/FailureText.h"
#include "gtk/browser/FileBrowser.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/ProgressBox.h"
#include "gtk/dialogs/TextWindow.h"
#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Settings.h"
#include "main/SystemOpen.h"
#include "main/Text.h"
#include "main/ofilebuf.h"
#include "recover/RecovererCopyOff.h"
#include "tree/MapIterator.h"
#include "tree/Parser.h"
#include "tree/ReportHeader.h"

namespace gtk {

namespace {
// Width of the progress box shown while View File copies one file out.
constexpr int kCopyProgressWidth = 600;
}

// Copies the current file into the temporary directory behind a progress box, then opens the copy
// with the system's default program. Folders are refused with an error.
void TreeInterfaceImpl::viewFile() {
  tree::ElemRef ref;
  if (!currentEntry(ref)) return;
  tree::IteratorHandle entry = tree::createIterator(*map_, ref, false, false);
  if (entry->isDirectory()) {
    ui_.error(_("Please select file"));
    return;
  }
  const Settings& settings = Settings::instance();
  // A negative size limit from the settings is clamped to 0 before the unsigned cast.
  tree::RecovererCopyOff sink(settings.temporaryDirectory(), settings.temporaryDirectoryName(),
                              uint64_t(std::max<int64_t>(0, settings.fileSizeLimit())));
  bool whole = false;
  {
    // The progress box lives only inside this block. It is handed to both the sink and the map, so
    // either one can report progress through it or stop the copy.
    ProgressBox progress(window_, ProgressBox::kCopy, entry->size(), 0, kCopyProgressWidth);
    progress.setText(kProgressTitle, _("Recovering Files"));
    sink.setInterfaceCallback(&progress);
    map_->setInterfaceCallback(&progress);
    // Interruption is only logged, while other failures are also shown to the user. In every case
    // whole stays false unless recover returned.
    try {
      whole = entry->recover(sink, {}).whole();
    } catch (const InterruptedException&) {
      DebugLog() << "TreeInterface(442)" << "\n";
    } catch (const std::exception& failure) {
      DebugLog() << "TreeInterface(448): " << failure.what() << "\n";
      ui_.error(failureText(failure));
    } catch (...) {
      DebugLog() << "TreeInterface(452)" << "\n";
      ui_.error(_("Unknown exception"));
    }
    // The callbacks are detached before progress is destroyed at the closing brace, so neither
    // object keeps a dangling pointer. finish runs even after a failure.
    map_->setInterfaceCallback(nullptr);
    sink.setInterfaceCallback(nullptr);
    sink.finish();
  }
  // Only a complete copy is opened; the first written file is the one shown, and its path is added
  // to tmpFiles.
  if (!whole || sink.writtenFiles.empty()) return;
  const std::string copy = joinPath(sink.createRoot(), sink.writtenFiles.front());
  tmpFiles.add(copy);
  SystemOpen(copy);
}

// nodeInformation writes the entry's details into a string stream, which is shown whole in a text
// window.
void TreeInterfaceImpl::properties(tree::ElemRef ref) {
  std::ostringstream text;
  map_->nodeInformation(text, ref);
  showTextWindow(window_, _("Properties"), text.str());
}

void TreeInterfaceImpl::propertiesOfCurrent() {
  tree::ElemRef ref;
  if (currentEntry(ref)) properties(ref);
}

// counts[0] holds all files and counts[1] the ticked ones, as the labels of the message show.
void TreeInterfaceImpl::information() {
  tree::ParseCountsPair counts{};
  tree::ParserInformation(*map_).run(counts, false, &ui_);
  ui_.information(false, std::string(_("Total files")) + ":\n" + escapeMarkup(tree::countsText(counts[0])) + "\n\n" +
                             _("Total files selected to be recovered") + ":\n" +
                             escapeMarkup(tree::countsText(counts[1])));
}

void TreeInterfaceImpl::report(bool addressMode, FileChooser& chooser) {
  // Cancelling the chooser ends the command with nothing written.
  if (!chooser.saveFile(window_, "report.txt", std::string(), true)) return;
  const std::string path = chooser.path();
  ofilebuf buffer;
  if (!buffer.open(path)) {
    ui_.error(std::string(_("Cannot write to file:\n")) + escapeMarkup(path));
    return;
  }
  {
    std::ostream stream(&buffer);
    tree::writeReportHeader(stream, *map_,
                            addressMode ? N_("Address/LBA Map of Current File System")
                                        : N_("Structural Listing of Current File System"),
                            filterFlags, true, !addressMode, false, addressMode);
    tree::ParserReport(*map_, stream, addressMode, &ui_).run();
    stream.flush();
  }
  if (!buffer.close()) {
    ui_.error(std::string(_("Cannot write to file:\n")) + escapeMarkup(path));
    return;
  }
  std::string text;
  // The report is read back from the saved file, so the window shows exactly what was written.
  readWholeFile(path, text);
  showTextWindow(window_, _("Report"), text);
}

}  // namespace gtk
