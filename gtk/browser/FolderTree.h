#pragma once
// The left side of the file browser: the folders, loaded a level or two at a
// time as they are opened, each with its tick icon.
#include <gtk/gtk.h>

#include "gtk/browser/TreeInterface.h"
#include "tree/MapIterator.h"

namespace gtk {

class FolderTree {
 public:
  explicit FolderTree(InterfaceForPanels& browser);
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  GtkWidget* view() const { return view_; }
  // The ROOT entry, its sub-folders, expanded, with the keyboard focus.
  void rebuild();
  bool selected(tree::ElemRef& ref) const;
  // Every loaded row's icon from its entry's tick.
  void refreshIcons();
  // Opens the rows down to the folder whose key is given and selects it.
  bool revealFolder(uint64_t key);
  // Selects the child folder ref below the selected row (opening the row).
  bool selectChild(tree::ElemRef ref);

 private:
  enum Column : int { kIcon = 0, kName = 1, kChildrenState = 2, kKey = 3, kIndex = 4, kColumns = 5 };

  void appendRow(GtkTreeIter* parent, tree::MapIterator& folder, GtkTreeIter& row);
  void load(GtkTreeIter* row, int depth);
  tree::ElemRef refOf(GtkTreeIter* row) const;
  void toggleTick(GtkTreeIter* row);
  void popupMenu(GtkTreeIter* row, GdkEvent* event);
  bool findChildRow(GtkTreeIter* parent, tree::ElemRef ref, GtkTreeIter& found);
  void selectRow(GtkTreeIter* row);

  static void onCursorChanged(GtkTreeView* view, gpointer self);
  static void onRowExpanded(GtkTreeView* view, GtkTreeIter* row, GtkTreePath* path, gpointer self);
  static void onRowActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, gpointer self);
  static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);

  InterfaceForPanels& browser_;
  GtkTreeStore* store_;
  GtkWidget* view_;
  GtkWidget* menu_ = nullptr;
};

// The icon of an entry with this kind and tick.
GdkPixbuf* tickIcon(bool directory, bool ticked);

}  // namespace gtk
