/*
 * Lists the Analyzer's partition list in a tree view and turns the chosen row into the file
 * browser's tree. There is one row per layout entry, plus a row for files found by their content
 * when there are any. Each row carries its index into selectPartitionList in a hidden column, or
 * kFoundFilesRow. When Next or View File System is pressed, the page fetches the list again and
 * looks the entry up by that index, so the list must keep its order between buildList and those
 * calls. Next ends the page only once chooseSelected succeeds or the user keeps the existing tree.
 */
#include "gtk/wizard/WizardPageSelectFs.h"

#include "discovery/FileSystemInfo.h"
#include "gtk/wizard/ViewFileSystemDialog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "session/Analyzer.h"
#include "storage/Sector.h"

namespace gtk {

namespace {

// kIndex is stored but never shown: no view column is added for it.
enum Column : int { kPartition = 0, kFileSystem = 1, kSize = 2, kIndex = 3, kColumns = 4 };
constexpr int kFixedColumnWidth = 200;

// Binds the renderer's text to one store column; fixed columns start at kFixedColumnWidth, and
// every column stays resizable. The title comes in untranslated and is translated here.
void addColumn(GtkWidget* view, const char* title, int column, bool fixed) {
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* viewColumn = gtk_tree_view_column_new_with_attributes(_(title), text, "text", column, nullptr);
  if (fixed) {
    gtk_tree_view_column_set_sizing(viewColumn, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(viewColumn, kFixedColumnWidth);
  }
  gtk_tree_view_column_set_resizable(viewColumn, TRUE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), viewColumn);
}

}  // namespace

GtkWidget* WizardPageSelectFs::buildList() {
  GtkListStore* store = gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
  const Analyzer& analyzer = state_.analyzer;
  const std::vector<const LayoutEntry*> list = analyzer.selectPartitionList();
  for (size_t i = 0; i < list.size(); ++i) {
    GtkTreeIter row;
    gtk_list_store_append(store, &row);
    // Rows are named by their position in the list, starting from Partition 0.
    const std::string name = std::string(_("Partition")) + " " + std::to_string(i);
    // The sector count is widened to 64 bits before scaling by the sector size, so a large count
    // does not wrap.
    gtk_list_store_set(store, &row, kPartition, name.c_str(), kFileSystem, fileSystemDisplayName(*list[i]).c_str(),
                       kSize, formatSize(uint64_t{list[i]->layoutSectors} * kSectorSize).c_str(), kIndex, int(i), -1);
  }
  if (!analyzer.foundFiles().empty()) {
    const ScanExtent& extent = analyzer.extent();
    // The scanned length is end minus start, or 0 when the extent is empty or reversed, scaled by
    // the Source's own sector size.
    const uint64_t scanned = extent.endLba > extent.startLba ? extent.endLba - extent.startLba : 0;
    GtkTreeIter row;
    gtk_list_store_append(store, &row);
    const tree::MapNames names = analyzer.foundFilesNames();
    gtk_list_store_set(store, &row, kPartition, _(names.name), kFileSystem, _(names.coverage), kSize,
                       formatSize(scanned * analyzer.driver().sectorSize()).c_str(), kIndex, kFoundFilesRow, -1);
  }
  view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // The view holds its own reference to the model, so dropping this one leaves the store owned by
  // the view.
  g_object_unref(store);
  addColumn(view_, N_("Partitions"), kPartition, true);
  addColumn(view_, N_("File System"), kFileSystem, true);
  addColumn(view_, N_("Size"), kSize, false);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
  // Browse mode keeps one row selected whenever the list has rows, and the cursor starts on the
  // first.
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);
  GtkTreePath* first = gtk_tree_path_new_first();
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), first, nullptr, FALSE);
  gtk_tree_path_free(first);
  // Activating a row, by double-click or Enter, acts as Next.
  g_signal_connect_swapped(view_, "row-activated", G_CALLBACK(+[](WizardWindow* wizard) {
                             wizard->respond(kResponseNext);
                           }),
                           &wizard_);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scrolled), view_);
  return scrolled;
}

int WizardPageSelectFs::selectedRow() const {
  GtkTreeModel* model = nullptr;
  GtkTreeIter row;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), &model, &row)) return -1;
  int index = -1;
  gtk_tree_model_get(model, &row, kIndex, &index, -1);
  return index;
}

bool WizardPageSelectFs::chooseSelected() {
  Analyzer& analyzer = state_.analyzer;
  const int index = selectedRow();
  if (index == -1) return false;
  // With a tree already built, any answer but Yes ends the page and keeps the existing tree.
  if (analyzer.currentTree()) {
    const int answer = state_.ui.message(true, _("Do you want to build a new File and Folder listing?"), false, nullptr);
    if (answer & kMessageNotYes) return true;
  }
  const std::vector<const LayoutEntry*> list = analyzer.selectPartitionList();
  // The Found Files row selects no layout entry; any other index must lie within the list, or at()
  // throws.
  analyzer.selectFileSystem(index == kFoundFilesRow ? nullptr : list.at(size_t(index)));
  if (analyzer.buildTreeForSelection()) return true;
  if (index == kFoundFilesRow) {
    state_.ui.error(analyzer.foundFiles().empty() ? _("No files were found by their content on this Source.")
                                                  : _("The files found by their content cannot be listed."));
  } else {
    // The message names the row's index, the same number as in its Partition name.
    state_.ui.error(formatText(_("Cannot build the file and folder listing of file system %1."), std::to_string(index)));
  }
  return false;
}

int WizardPageSelectFs::run() {
  wizard_.clearPage();
  wizard_.setPage(_("Select Partition"),
                  _("Select a Partition to view the data that can be recovered. If you are not sure which Partition "
                    "to choose, press F1 for more Help."),
                  mayGoBack_, "partition");
  gtk_box_pack_start(GTK_BOX(wizard_.pageArea()), buildList(), TRUE, TRUE, 0);
  GtkWidget* viewButton = wizard_.addPageButton(_("_View File System"), kResponseViewFileSystem);
  // "Found Files" has no structures to view.
  auto followSelection = +[](GtkTreeSelection* selection, gpointer button) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    int index = -1;
    if (gtk_tree_selection_get_selected(selection, &model, &row)) gtk_tree_model_get(model, &row, kIndex, &index, -1);
    // Any index below 0, meaning the Found Files row or no selection, disables the button.
    gtk_widget_set_sensitive(GTK_WIDGET(button), index >= 0);
  };
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
  g_signal_connect(selection, "changed", G_CALLBACK(followSelection), viewButton);
  // Called once by hand, because the first row was selected in buildList before this handler was
  // connected.
  followSelection(selection, viewButton);
  // Declared after the signal connections, so the view and button are destroyed when run returns.
  PageContentScope content(wizard_);
  for (;;) {
    gtk_widget_grab_focus(view_);
    const int response = wizard_.runPage();
    if (response == kResponseViewFileSystem) {
      const int index = selectedRow();
      // Viewing leaves the page open; the loop returns to runPage.
      if (index >= 0) runViewFileSystemDialog(wizard_.window(), *state_.analyzer.selectPartitionList().at(size_t(index)),
                                              state_.analyzer);
      continue;
    }
    // Back, Closed and any other response leave without building a tree; a failed Next stays on
    // the page.
    if (response != kResponseNext) return response;
    if (chooseSelected()) return response;
  }
}

}  // namespace gtk
