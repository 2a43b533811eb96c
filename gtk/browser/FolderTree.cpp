/*
 * Shows the folder hierarchy of the browser's map as a tree that fills lazily. Each row records
 * whether its children, and their children, have been added. Expanding a row loads two levels, so
 * every visible folder already shows an expander when it has subfolders. Moving the cursor tells
 * the browser which folder to show, while Space, the context menu and refreshIcons deal with tick
 * state. rebuild starts from the root entry, and selectChild and revealFolder reach deeper folders
 * by loading and expanding each row on the way.
 */
#include "gtk/browser/FolderTree.h"

#include <gdk/gdkkeysyms.h>

#include <functional>

#include "gtk/dialogs/MenuItems.h"
#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"
#include "tree/MapIterator.h"

namespace gtk {

namespace {

// Value of a row's children-state column: nothing added yet, children added, or children and
// grandchildren added.
enum ChildrenState : uint64_t { kNotLoaded = 0, kLoaded = 1, kLoadedTwoDeep = 2 };



}  // namespace

// Icon for an entry by kind and tick state; the file list uses it too.
GdkPixbuf* tickIcon(bool directory, bool ticked) {
  return entryIcon(directory ? (ticked ? "DirectoryChecked" : "Directory") : (ticked ? "FileChecked" : "File"));
}

// Icon and name, then the children state and the entry's key and index as hidden 64-bit columns.
FolderTree::FolderTree(InterfaceForPanels& browser) : browser_(browser) {
  store_ = gtk_tree_store_new(kColumns, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_UINT64, G_TYPE_UINT64, G_TYPE_UINT64);
  view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  g_object_unref(store_);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view_), FALSE);
  atk_object_set_name(gtk_widget_get_accessible(view_), _("Folders"));
  GtkTreeViewColumn* column = gtk_tree_view_column_new();
  GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(column, icon, FALSE);
  gtk_tree_view_column_add_attribute(column, icon, "pixbuf", kIcon);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(column, text, TRUE);
  gtk_tree_view_column_add_attribute(column, text, "text", kName);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view_), column);
  // Browse mode keeps a row selected, so there is always a folder to show.
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), GTK_SELECTION_BROWSE);
  g_signal_connect(view_, "cursor-changed", G_CALLBACK(onCursorChanged), this);
  g_signal_connect(view_, "row-expanded", G_CALLBACK(onRowExpanded), this);
  g_signal_connect(view_, "row-activated", G_CALLBACK(onRowActivated), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(onKeyPress), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
}

FolderTree::~FolderTree() {
  if (menu_) gtk_widget_destroy(menu_);
}

tree::ElemRef FolderTree::refOf(GtkTreeIter* row) const {
  guint64 key = 0, index = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(store_), row, kKey, &key, kIndex, &index, -1);
  return tree::ElemRef{key, uint32_t(index)};
}

// Appends one folder row under parent, or at the top level when parent is null, with state
// kNotLoaded; row receives the new row.
void FolderTree::appendRow(GtkTreeIter* parent, tree::MapIterator& folder, GtkTreeIter& row) {
  const tree::ElemRef ref = folder.ref();
  gtk_tree_store_append(store_, &row, parent);
  gtk_tree_store_set(store_, &row, kIcon, tickIcon(true, folder.isSelected()), kName, folder.name().c_str(),
                     kChildrenState, guint64(kNotLoaded), kKey, guint64(ref.key), kIndex, guint64(ref.index), -1);
}

// Makes sure a row's children exist, and with depth 2 their children too, so each child shows an
// expander when it has subfolders. Example: expanding A, whose children B and C were added
// earlier, calls load(B, 1) and load(C, 1) to add their subfolders. It then marks A
// kLoadedTwoDeep, so later expansions do nothing.
void FolderTree::load(GtkTreeIter* row, int depth) {
  guint64 state = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(store_), row, kChildrenState, &state, -1);
  if (state == kNotLoaded) {
    tree::IteratorHandle folder = tree::createIterator(browser_.map(), refOf(row), true, true);
    if (folder->toFirstChild()) {
      do {
        GtkTreeIter child;
        appendRow(row, *folder, child);
      } while (folder->next());
    }
    // Marked loaded even when no subfolder was found, so an empty folder is not read again.
    state = kLoaded;
    gtk_tree_store_set(store_, row, kChildrenState, state, -1);
  }
  // A row already two deep fails this test and stops here.
  if (depth == 2 && state == kLoaded) {
    GtkTreeIter child;
    bool more = gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &child, row);
    while (more) {
      load(&child, 1);
      more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &child);
    }
    gtk_tree_store_set(store_, row, kChildrenState, guint64(kLoadedTwoDeep), -1);
  }
}

// Empties the tree and starts again from the root entry, loaded two deep and expanded. Selecting
// the root moves the cursor, which makes the browser show the root folder.
void FolderTree::rebuild() {
  gtk_tree_store_clear(store_);
  tree::IteratorHandle root = tree::createIterator(browser_.map(), tree::ElemRef{tree::KEY_TOP, 0}, true, true);
  GtkTreeIter row;
  appendRow(nullptr, *root, row);
  load(&row, 2);
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), &row);
  gtk_tree_view_expand_row(GTK_TREE_VIEW(view_), path, FALSE);
  gtk_tree_path_free(path);
  selectRow(&row);
  gtk_widget_grab_focus(view_);
}

// Putting the cursor on the row fires cursor-changed, which makes the browser show that folder;
// scrolling brings the row into view.
void FolderTree::selectRow(GtkTreeIter* row) {
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), row);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), path, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view_), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

bool FolderTree::selected(tree::ElemRef& ref) const {
  GtkTreeIter row;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), nullptr, &row))
    return false;
  ref = refOf(&row);
  return true;
}

// Re-reads the tick state of every row in the store, depth first, and std::function lets the
// lambda call itself. Rows not yet added get their icon when appendRow creates them.
void FolderTree::refreshIcons() {
  std::function<void(GtkTreeIter*)> walk = [&](GtkTreeIter* parent) {
    GtkTreeIter row;
    bool more = gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &row, parent);
    while (more) {
      tree::IteratorHandle entry = tree::createIterator(browser_.map(), refOf(&row), false, false);
      gtk_tree_store_set(store_, &row, kIcon, tickIcon(true, entry->isSelected()), -1);
      walk(&row);
      more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &row);
    }
  };
  walk(nullptr);
}

// Searches one level for a row whose key and index both match.
bool FolderTree::findChildRow(GtkTreeIter* parent, tree::ElemRef ref, GtkTreeIter& found) {
  GtkTreeIter row;
  bool more = gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &row, parent);
  while (more) {
    if (refOf(&row) == ref) {
      found = row;
      return true;
    }
    more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &row);
  }
  return false;
}

// Opens a child of the selected folder: it loads and expands the selection, then moves the cursor
// to the child row. Returns false with no selection, or when ref is not among the child rows.
bool FolderTree::selectChild(tree::ElemRef ref) {
  GtkTreeIter parent;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), nullptr, &parent))
    return false;
  load(&parent, 2);
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), &parent);
  gtk_tree_view_expand_row(GTK_TREE_VIEW(view_), path, FALSE);
  gtk_tree_path_free(path);
  GtkTreeIter child;
  if (!findChildRow(&parent, ref, child)) return false;
  selectRow(&child);
  return true;
}

// Selects the folder with this key. It climbs the map by Parent keys and, in each parent, finds
// the folder entry that points at the current node, skipping TO links. chain then holds one entry
// reference per level, topmost first. Returns false if a node or parent is missing, if no entry
// points at the node, or if a row is not found.
bool FolderTree::revealFolder(uint64_t key) {
  // The chain of folder entries from the root down to the folder with this key.
  std::vector<tree::ElemRef> chain;
  tree::Map& map = browser_.map();
  uint64_t at = key;
  while (at != tree::KEY_TOP) {
    tree::Node* node = map.getNode(at);
    if (!node || node->Parent == tree::KEY_NONE) return false;
    tree::Node* parent = map.getNode(node->Parent);
    if (!parent) return false;
    bool found = false;
    for (size_t i = 0; i < parent->count() && !found; ++i) {
      const tree::Elem& e = parent->elem(i);
      if (e.isDirectory() && e.Address == at && e.linkKind() != tree::Elem::TO) {
        chain.insert(chain.begin(), tree::ElemRef{node->Parent, uint32_t(i)});
        found = true;
      }
    }
    if (!found) return false;
    at = node->Parent;
  }
  GtkTreeIter row;
  // The first link is searched among the top-level rows, and each later one among the children of
  // the previous row, which is loaded and expanded first.
  if (!findChildRow(nullptr, chain.front(), row)) return false;
  for (size_t i = 1; i < chain.size(); ++i) {
    load(&row, 2);
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), &row);
    gtk_tree_view_expand_row(GTK_TREE_VIEW(view_), path, FALSE);
    gtk_tree_path_free(path);
    GtkTreeIter child;
    if (!findChildRow(&row, chain[i], child)) return false;
    row = child;
  }
  selectRow(&row);
  return true;
}

void FolderTree::toggleTick(GtkTreeIter* row) {
  const tree::ElemRef ref = refOf(row);
  tree::IteratorHandle entry = tree::createIterator(browser_.map(), ref, false, false);
  browser_.setFolderTick(ref, !entry->isSelected());
}

// Builds a fresh context menu, destroying the previous one. Open or Close appears only for rows
// whose children are already in the store.
void FolderTree::popupMenu(GtkTreeIter* row, GdkEvent* event) {
  if (menu_) gtk_widget_destroy(menu_);
  menu_ = gtk_menu_new();
  const tree::ElemRef ref = refOf(row);
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), row);
  if (gtk_tree_model_iter_has_child(GTK_TREE_MODEL(store_), row)) {
    const bool expanded = gtk_tree_view_row_expanded(GTK_TREE_VIEW(view_), path);
    GtkTreePath* held = gtk_tree_path_copy(path);
    GtkWidget* view = view_;
    addMenuItem(menu_, expanded ? _("Close") : _("Open"), true, [view, held, expanded] {
      if (expanded) {
        gtk_tree_view_collapse_row(GTK_TREE_VIEW(view), held);
      } else {
        gtk_tree_view_expand_row(GTK_TREE_VIEW(view), held, FALSE);
      }
    });
    // The lambda holds a raw copy of the path. The menu owns that copy and frees it when
    // destroyed, so the item never outlives it.
    g_object_set_data_full(G_OBJECT(menu_), "path", held, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    addMenuSeparator(menu_);
  }
  gtk_tree_path_free(path);
  tree::IteratorHandle entry = tree::createIterator(browser_.map(), ref, false, false);
  const bool ticked = entry->isSelected();
  InterfaceForPanels* browser = &browser_;
  // The item captures the tick state at popup time and sets its opposite.
  addMenuItem(menu_, ticked ? _("Uncheck") : _("Check"), false,
              [browser, ref, ticked] { browser->setFolderTick(ref, !ticked); });
  addMenuSeparator(menu_);
  addMenuItem(menu_, _("Properies"), false, [browser, ref] { browser->properties(ref); });
  gtk_widget_show_all(menu_);
  gtk_menu_popup_at_pointer(GTK_MENU(menu_), event);
}

// A cursor move to any row makes the browser show that folder.
void FolderTree::onCursorChanged(GtkTreeView*, gpointer self) {
  auto* tree = static_cast<FolderTree*>(self);
  tree::ElemRef ref;
  if (tree->selected(ref)) tree->browser_.showFolder(ref);
}

// Loads the subfolders of the newly visible children, so their expanders are right.
void FolderTree::onRowExpanded(GtkTreeView*, GtkTreeIter* row, GtkTreePath*, gpointer self) {
  static_cast<FolderTree*>(self)->load(row, 2);
}

// Double-click or Enter toggles expansion instead of changing the shown folder.
void FolderTree::onRowActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
  if (gtk_tree_view_row_expanded(view, path)) {
    gtk_tree_view_collapse_row(view, path);
  } else {
    gtk_tree_view_expand_row(view, path, FALSE);
  }
}

// Space toggles the selected folder's tick and is always swallowed.
gboolean FolderTree::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_space) return FALSE;
  auto* tree = static_cast<FolderTree*>(self);
  GtkTreeIter row;
  if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree->view_)), nullptr, &row))
    tree->toggleTick(&row);
  return TRUE;
}

gboolean FolderTree::onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  // Only a single right-click opens the menu. Unlike the file list, the cursor does not move, so
  // the shown folder stays the same.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return FALSE;
  auto* tree = static_cast<FolderTree*>(self);
  GtkTreePath* path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(widget), int(event->x), int(event->y), &path, nullptr, nullptr,
                                     nullptr))
    return FALSE;
  GtkTreeIter row;
  const bool found = gtk_tree_model_get_iter(GTK_TREE_MODEL(tree->store_), &row, path);
  gtk_tree_path_free(path);
  if (found) tree->popupMenu(&row, reinterpret_cast<GdkEvent*>(event));
  // Returning TRUE keeps the view from changing the selection on this click.
  return TRUE;
}

}  // namespace gtk
