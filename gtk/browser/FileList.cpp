/*
 * Shows the entries of one folder as a sortable list and turns double-clicks, Space and a context
 * menu into calls on the browser. showFolder reads the folder's children through a tree iterator
 * into a list store. Each row holds visible text columns and hidden columns with the entry's tree
 * reference and raw sort keys. refOf maps a row back to its entry, and compare sorts on the raw
 * keys it gets from keysOf. Tick changes and activation go to the browser, while refreshIcons
 * re-reads every row's tick state from the map. One context menu at a time is kept in menu_ and
 * replaced on each popup.
 */
#include "gtk/browser/FileList.h"

#include <gdk/gdkkeysyms.h>

#include <chrono>
#include <functional>
#include <memory>

#include "gtk/browser/EntryStatus.h"
#include "gtk/dialogs/MenuItems.h"
#include "gtk/browser/FolderTree.h"
#include "gtk/dialogs/ProgressBox.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "tree/MapIterator.h"

namespace gtk {

namespace {

constexpr int kNameWidth = 300;
constexpr int kColumnWidth = 150;
// Rows added between clock reads while a folder fills, so a large folder pays for reading the
// clock only on every thousandth row.
constexpr size_t kRowsPerCheck = 1000;
// How long filling must run past the last clock read before the progress box appears or is checked
// again.
constexpr auto kProgressDelay = std::chrono::milliseconds(333);
constexpr int kProgressWidth = 320;

// Column titles in view order; N_ only marks them for translation, and setTitles translates them
// each time it runs.
const char* const kTitles[] = {N_("Name"), N_("Size (Bytes)"), N_("Modified"), N_("Status  /  Technical Information")};

}  // namespace

// Reads one row's hidden sort-key columns into the RowKeys that compareRows orders. A row with no
// name gives an empty string, and the copy of the name that gtk_tree_model_get made is freed here.
RowKeys FileList::keysOf(GtkTreeModel* model, GtkTreeIter* row) {
  RowKeys keys;
  gboolean directory = FALSE, deleted = FALSE;
  guint64 size = 0;
  guint time = 0;
  int code = 0;
  gchar* name = nullptr;
  gtk_tree_model_get(model, row, kName, &name, kDirectory, &directory, kSize, &size, kTime, &time, kStatusCode, &code,
                     kDeleted, &deleted, -1);
  keys.directory = directory;
  keys.size = size;
  keys.time = time;
  keys.statusCode = code;
  keys.deleted = deleted;
  keys.name = name ? name : "";
  g_free(name);
  return keys;
}

FileList::FileList(InterfaceForPanels& browser, FrTreeInterface& ui, GtkWindow* window)
    : browser_(browser), ui_(ui), window_(window) {
  // Column types follow the Column enum in order: icon, four display strings, the entry's key and
  // index, then the raw directory, size, time, status code and deleted values that sorting reads
  // instead of the formatted text.
  store_ = gtk_list_store_new(kColumns, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_UINT64, G_TYPE_UINT64, G_TYPE_BOOLEAN, G_TYPE_UINT64, G_TYPE_UINT, G_TYPE_INT,
                              G_TYPE_BOOLEAN);
  // Each sort id gets the same compare function, with the id itself as user data so compare knows
  // which key to order by.
  for (int column = kSortName; column <= kSortStatus; ++column)
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(store_), column, compare, GINT_TO_POINTER(column), nullptr);
  view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  // The view now holds the store, so dropping this reference keeps store_ alive as long as view_
  // holds it.
  g_object_unref(store_);
  atk_object_set_name(gtk_widget_get_accessible(view_), _("Files"));

  GtkTreeViewColumn* name = gtk_tree_view_column_new();
  GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(name, icon, FALSE);
  gtk_tree_view_column_add_attribute(name, icon, "pixbuf", kIcon);
  GtkCellRenderer* nameText = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(name, nameText, TRUE);
  gtk_tree_view_column_add_attribute(name, nameText, "text", kName);
  columns_[0] = name;
  // The other three columns: size and time as plain text, and status as Pango markup so
  // statusMarkup can style it.
  const std::pair<int, const char*> others[] = {{kSizeText, "text"}, {kTimeText, "text"}, {kStatus, "markup"}};
  for (int i = 0; i < 3; ++i) {
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    // Only the size column is right-aligned, so its digits line up.
    if (i == 0) g_object_set(text, "xalign", 1.0f, nullptr);
    columns_[i + 1] = gtk_tree_view_column_new_with_attributes("", text, others[i].second, others[i].first, nullptr);
  }
  // GTK requires every column to be fixed-size before fixed-height mode is turned on below. Each
  // column's sort id is its position, so clicking a header sorts by that id.
  for (int i = 0; i < 4; ++i) {
    gtk_tree_view_column_set_sizing(columns_[i], GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(columns_[i], i == 0 ? kNameWidth : kColumnWidth);
    gtk_tree_view_column_set_resizable(columns_[i], TRUE);
    gtk_tree_view_column_set_sort_column_id(columns_[i], i);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view_), columns_[i]);
  }
  setTitles();
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view_), TRUE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), GTK_SELECTION_SINGLE);
  g_signal_connect(view_, "row-activated", G_CALLBACK(onRowActivated), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(onKeyPress), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
  // The menu is attached to the view and must not outlive it.
  g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* list = static_cast<FileList*>(self);
                     if (list->menu_) gtk_widget_destroy(list->menu_);
                     list->menu_ = nullptr;
                   }),
                   this);
}

// The view's destroy handler clears menu_ when the view goes first, so this only destroys a menu
// that is still alive.
FileList::~FileList() {
  if (menu_) gtk_widget_destroy(menu_);
}

void FileList::setTitles() {
  for (int i = 0; i < 4; ++i) gtk_tree_view_column_set_title(columns_[i], _(kTitles[i]));
}

// Rebuilds the tree reference from a row's hidden key and index columns; the index was stored
// widened to 64 bits.
tree::ElemRef FileList::refOf(GtkTreeIter* row) const {
  guint64 key = 0, index = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(store_), row, kKey, &key, kIndex, &index, -1);
  return tree::ElemRef{key, uint32_t(index)};
}

// Appends one row for the iterator's current entry. Folders show <DIR> instead of a size. The
// status text from entry.status and its grade from the map both feed statusMarkup. The raw values
// go in beside the text, so kSize keeps a plain number such as 1234567 while the shown size comes
// from formatThousands.
void FileList::appendRow(tree::MapIterator& entry, const tree::Map& map) {
  const bool directory = entry.isDirectory();
  std::string statusText;
  const int code = entry.status(statusText, true);
  const tree::ElemRef ref = entry.ref();
  const std::string size = directory ? _("<DIR>") : formatThousands(int64_t(entry.size()));
  GtkTreeIter row;
  gtk_list_store_insert_with_values(
      store_, &row, -1, kIcon, tickIcon(directory, entry.isSelected()), kName, entry.name().c_str(), kSizeText,
      size.c_str(), kTimeText, formatTimeOrInvalid(entry.time()).c_str(), kStatus,
      statusMarkup(directory, map.statusGrade(code, entry.isDeleted()), entry.isDeleted(), statusText).c_str(), kKey, guint64(ref.key), kIndex,
      guint64(ref.index), kDirectory, gboolean(directory), kSize, guint64(entry.size()), kTime, guint(entry.time()),
      kStatusCode, code, kDeleted, gboolean(entry.isDeleted()), -1);
}

// Clearing hasShown_ defeats the early return in showFolder, so the same folder fills again.
void FileList::reload() {
  hasShown_ = false;
  showFolder(shown_);
}

void FileList::showFolder(tree::ElemRef folder) {
  if (hasShown_ && folder == shown_) return;
  // Rows go in unsorted; the list sorts once when they are all there.
  int sortColumn = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
  GtkSortType order = GTK_SORT_ASCENDING;
  // The current sort column and order are saved to be restored after filling. With sorting still
  // on, each inserted row would be sorted into place one at a time.
  gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(store_), &sortColumn, &order);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(store_), GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID,
                                       GTK_SORT_ASCENDING);
  gtk_list_store_clear(store_);
  // shown_ and hasShown_ are set before filling, so a fill cancelled partway still counts as
  // shown, and the folder is not filled again until reload.
  shown_ = folder;
  hasShown_ = true;
  tree::Map& map = browser_.map();
  // The progress box is created only once filling proves slow, and it is dropped before sorting
  // resumes.
  std::unique_ptr<ProgressBox> progress;
  try {
    tree::IteratorHandle entry = tree::createIterator(map, folder, true, false);
    if (entry->toFirstChild()) {
      auto lastCheck = std::chrono::steady_clock::now();
      size_t rows = 0;
      do {
        appendRow(*entry, map);
        // Example: a folder of 2500 rows reads the clock only at rows 1000 and 2000. The box
        // appears at row 1000 if more than 333 ms have passed since filling started. Otherwise it
        // appears at row 2000 if more than 333 ms have passed by then, still counted from the
        // start, because lastCheck moves only once the delay has passed.
        if (++rows % kRowsPerCheck != 0) continue;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck <= kProgressDelay) continue;
        lastCheck = now;
        if (!progress) {
          progress = std::make_unique<ProgressBox>(window_, ProgressBox::kPlain, 0, 0, kProgressWidth);
          progress->setText(kProgressTitle, _("Loading Directory"));
        }
        progress->check();
      } while (entry->next());
    }
  } catch (const InterruptedException&) {
    DebugLog() << "TreeInterface(311)" << "\n";
  }
  progress.reset();
  // Restoring the saved sort column sorts all rows once; a list that was unsorted stays in
  // insertion order.
  if (sortColumn != GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID)
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(store_), sortColumn, order);
  // Selects the first row without setting the cursor, and cursor() falls back to this selection.
  // An empty folder selects nothing.
  GtkTreePath* first = gtk_tree_path_new_first();
  GtkTreeIter row;
  if (gtk_tree_model_get_iter(GTK_TREE_MODEL(store_), &row, first))
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), &row);
  gtk_tree_path_free(first);
}

// Gives the entry under the cursor, or else the entry of the selected row. Returns false when
// there is neither, or when the cursor path names no row.
bool FileList::cursor(tree::ElemRef& ref) const {
  GtkTreePath* path = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(view_), &path, nullptr);
  if (!path) {
    // A selection without a cursor (the first row after filling) counts too.
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), nullptr, &row))
      return false;
    ref = refOf(&row);
    return true;
  }
  GtkTreeIter row;
  const bool found = gtk_tree_model_get_iter(GTK_TREE_MODEL(store_), &row, path);
  gtk_tree_path_free(path);
  if (found) ref = refOf(&row);
  return found;
}

// Scans the rows in order and takes the first whose stored index equals ref.index. Returns false
// when no row matches.
bool FileList::selectEntry(tree::ElemRef ref) {
  GtkTreeIter row;
  bool more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store_), &row);
  while (more) {
    if (refOf(&row).index == ref.index) {
      GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), &row);
      // Moving the cursor, not just the selection, lets cursor() and Space act on this row;
      // scrolling brings it into view.
      gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), path, nullptr, FALSE);
      gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view_), path, nullptr, FALSE, 0, 0);
      gtk_tree_path_free(path);
      return true;
    }
    more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &row);
  }
  return false;
}

// Re-reads every row's tick state from the map and swaps its icon. It creates one iterator per
// row, so the cost grows with the folder's size.
void FileList::refreshIcons() {
  GtkTreeIter row;
  bool more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store_), &row);
  while (more) {
    tree::IteratorHandle entry = tree::createIterator(browser_.map(), refOf(&row), false, false);
    gtk_list_store_set(store_, &row, kIcon, tickIcon(entry->isDirectory(), entry->isSelected()), -1);
    more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &row);
  }
}

// Flips the tick of the row's entry through the browser, using the folder or file call by kind;
// the row's icon is not changed here.
void FileList::toggleTick(GtkTreeIter* row) {
  const tree::ElemRef ref = refOf(row);
  tree::IteratorHandle entry = tree::createIterator(browser_.map(), ref, false, false);
  if (entry->isDirectory()) {
    browser_.setFolderTick(ref, !entry->isSelected());
  } else {
    browser_.setFileTick(ref, !entry->isSelected());
  }
}

// Builds a fresh menu for the clicked row, destroying the previous one first so only one exists.
// The items capture the browser pointer, the entry reference and the tick state at popup time, so
// Check or Uncheck sets the opposite of what the entry had when the menu opened.
void FileList::popupMenu(GtkTreeIter* row, GdkEvent* event) {
  if (menu_) gtk_widget_destroy(menu_);
  menu_ = gtk_menu_new();
  const tree::ElemRef ref = refOf(row);
  tree::IteratorHandle entry = tree::createIterator(browser_.map(), ref, false, false);
  const bool directory = entry->isDirectory();
  const bool ticked = entry->isSelected();
  InterfaceForPanels* browser = &browser_;
  // A folder opens here; a file is viewed by the window's View File, which
  // acts on the current entry: the row clicked.
  if (directory) {
    addMenuItem(menu_, _("Open"), true, [browser, ref] { browser->activate(ref); });
  } else {
    addActionMenuItem(menu_, _("View"), true, "win.view-file");
  }
  addMenuSeparator(menu_);
  addMenuItem(menu_, ticked ? _("Uncheck") : _("Check"), false, [browser, ref, directory, ticked] {
    if (directory) {
      browser->setFolderTick(ref, !ticked);
    } else {
      browser->setFileTick(ref, !ticked);
    }
  });
  addMenuSeparator(menu_);
  addActionMenuItem(menu_, _("Properies"), false, "win.properties");
  // Attached, the menu finds the window's actions through the list.
  gtk_menu_attach_to_widget(GTK_MENU(menu_), view_, nullptr);
  gtk_widget_show_all(menu_);
  gtk_menu_popup_at_pointer(GTK_MENU(menu_), event);
}

// Sort callback for every sort id. It reads both rows' keys and passes compareRows the id from the
// user data and whether the store's current order is descending.
int FileList::compare(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer column) {
  int sortColumn = 0;
  GtkSortType order = GTK_SORT_ASCENDING;
  gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(model), &sortColumn, &order);
  return compareRows(keysOf(model, a), keysOf(model, b), GPOINTER_TO_INT(column), order == GTK_SORT_DESCENDING);
}

// Double-click or Enter on a row hands its entry to the browser's activate.
void FileList::onRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer self) {
  auto* list = static_cast<FileList*>(self);
  GtkTreeIter row;
  if (gtk_tree_model_get_iter(GTK_TREE_MODEL(list->store_), &row, path)) list->browser_.activate(list->refOf(&row));
}

// Space toggles the tick of the cursor row. It is swallowed even with no cursor, so the view's own
// Space handling never runs; other keys pass through.
gboolean FileList::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_space) return FALSE;
  auto* list = static_cast<FileList*>(self);
  GtkTreePath* path = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(list->view_), &path, nullptr);
  if (path) {
    GtkTreeIter row;
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(list->store_), &row, path)) list->toggleTick(&row);
    gtk_tree_path_free(path);
  }
  return TRUE;
}

gboolean FileList::onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  // Only a single right-click is handled here; other presses and double-click events go on to the
  // view.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return FALSE;
  auto* list = static_cast<FileList*>(self);
  GtkTreePath* path = nullptr;
  // A click below the last row returns FALSE and gets no menu.
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(widget), int(event->x), int(event->y), &path, nullptr, nullptr,
                                     nullptr))
    return FALSE;
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(widget), path, nullptr, FALSE);
  // The menu's actions take the current entry: the list's cursor while the list has the focus.
  gtk_widget_grab_focus(widget);
  GtkTreeIter row;
  const bool found = gtk_tree_model_get_iter(GTK_TREE_MODEL(list->store_), &row, path);
  gtk_tree_path_free(path);
  if (found) list->popupMenu(&row, reinterpret_cast<GdkEvent*>(event));
  // Returning TRUE stops the view's default handling of the press.
  return TRUE;
}

}  // namespace gtk
