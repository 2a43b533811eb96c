#pragma once
// The right side of the file browser: the entries of the folder shown, with
// size, time and status, sortable by every column.
#include <gtk/gtk.h>

#include "gtk/browser/EntryStatus.h"
#include "gtk/browser/TreeInterface.h"
#include "tree/MapIterator.h"

namespace gtk {

class FileList {
 public:
  FileList(InterfaceForPanels& browser, FrTreeInterface& ui, GtkWindow* window);
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  GtkWidget* view() const { return view_; }
  // Fills the list with the folder's visible entries (a Cancel while a large
  // folder fills keeps the rows so far); nothing happens when it is shown already.
  void showFolder(tree::ElemRef folder);
  // Fills it again, also when the folder is shown already (new filter, new titles).
  void reload();
  void setTitles();
  bool cursor(tree::ElemRef& ref) const;
  // Puts the cursor on the row of this entry.
  bool selectEntry(tree::ElemRef ref);
  void refreshIcons();
  bool hasFocus() const { return gtk_widget_has_focus(view_); }

 private:
  enum Column : int {
    kIcon = 0, kName, kSizeText, kTimeText, kStatus, kKey, kIndex,
    kDirectory, kSize, kTime, kStatusCode, kDeleted, kColumns
  };

  void appendRow(tree::MapIterator& entry, const tree::Map& map);
  tree::ElemRef refOf(GtkTreeIter* row) const;
  void toggleTick(GtkTreeIter* row);
  void popupMenu(GtkTreeIter* row, GdkEvent* event);

  static RowKeys keysOf(GtkTreeModel* model, GtkTreeIter* row);
  static int compare(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer column);
  static void onRowActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, gpointer self);
  static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);

  InterfaceForPanels& browser_;
  FrTreeInterface& ui_;
  GtkWindow* window_;
  GtkListStore* store_;
  GtkWidget* view_;
  GtkTreeViewColumn* columns_[4] = {};
  GtkWidget* menu_ = nullptr;
  tree::ElemRef shown_;
  bool hasShown_ = false;
};

}  // namespace gtk
