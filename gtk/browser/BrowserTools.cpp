// The file browser's Tools commands: Find File and Find Next File, Select
// Files by Mask, Filter Files by Status.
#include "gtk/browser/BrowserDialogs.h"
#include "gtk/browser/FileBrowser.h"
#include "main/Intl.h"
#include "tree/Parser.h"

namespace gtk {

void TreeInterfaceImpl::findFile() {
  if (!runFindDialog(window_, findCriteria_)) return;
  findFrom(nullptr);
}

void TreeInterfaceImpl::findNextFile() {
  tree::ElemRef cursor;
  if (fileList_.cursor(cursor)) {
    findFrom(&cursor);
  } else {
    findFrom(nullptr);
  }
}

void TreeInterfaceImpl::findFrom(const tree::ElemRef* start) {
  tree::ElemRef found;
  if (gtk::findNextFile(*map_, start, findCriteria_, found) && reveal(found)) {
    // The cursor stays on the file found, where Find Next goes on.
    gtk_widget_grab_focus(fileList_.view());
    return;
  }
  ui_.information(false, _("Search complete"));
}

void TreeInterfaceImpl::selectByMask() {
  if (!runMaskDialog(window_, mask_)) return;
  tree::ParserSelect(*map_, mask_).select(tree::ElemRef{tree::KEY_TOP, 0}, true, &ui_);
  refreshTicks();
}

void TreeInterfaceImpl::filterByStatus() {
  if (!runFilterDialog(filterFlags, map_->filterRows())) return;
  applyFilter();
  refreshFileList();
}

}  // namespace gtk
