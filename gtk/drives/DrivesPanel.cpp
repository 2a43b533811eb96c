/*
 * Shows drive descriptions in a three-column GtkTreeStore of icon, markup label and stored
 * description, and loads children only when a row is opened. populate appends the ok marker to the
 * stored description of choosable types and gives expandable rows an "<empty>" placeholder child
 * so their expander shows. Opening a row fires onTestExpand, which selects the row and makes
 * fillChildren replace its children with a fresh listing from drives_. Rows are found again by id,
 * either step by step along an id path (selectByPath) or by a search of the rows already listed
 * (selectById).
 */
#include "gtk/drives/DrivesPanel.h"

#include <map>

#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/linux/DrivesVFS.h"

namespace gtk {

namespace {

// Types with their own icon; any other type uses the file icon.
constexpr const char* kIconTypes[] = {"drive",  "floppy", "partition", "network", "workgroup",
                                      "server", "share",  "directory", "file"};
constexpr const char* kChoosableTypes[] = {"drive", "floppy", "partition", "file", "range", "jbod", "raid0", "raid5"};
// For these types, whether a row can open is decided by listing its children now.
constexpr const char* kBrowsedTypes[] = {"drive", "partition", "floppy", "directory"};
// These always get a placeholder, without asking the drives.
constexpr const char* kNetworkTypes[] = {"network", "workgroup", "server", "share"};

template <size_t N>
bool oneOf(const std::string& type, const char* const (&types)[N]) {
  for (const char* t : types)
    if (type == t) return true;
  return false;
}

// Images are cached by name for the program's life, so each is loaded once; whatever loadImage
// returns is stored and handed out again.
GdkPixbuf* typeIcon(const std::string& type) {
  static std::map<std::string, GdkPixbuf*> icons;
  const std::string name = oneOf(type, kIconTypes) ? type : "file";
  auto found = icons.find(name);
  if (found != icons.end()) return found->second;
  GdkPixbuf* icon = loadImage("images/" + name + ".png", 16);
  icons[name] = icon;
  return icon;
}

}  // namespace

bool DrivesPanel::mayBeChosen(const std::string& description) {
  return description.find(kOkMarker) != std::string::npos;
}

// Removes only the first occurrence of the marker.
std::string DrivesPanel::plainDescription(const std::string& description) {
  std::string plain = description;
  const size_t at = plain.find(kOkMarker);
  if (at != std::string::npos) plain.erase(at, std::string(kOkMarker).size());
  return plain;
}

DrivesPanel::DrivesPanel(DrivesVFS& drives, std::vector<std::string> list, bool hideVirtual)
    : drives_(drives), list_(std::move(list)), hideVirtual_(hideVirtual) {
  // The view takes its own reference to the store; the unref leaves the view as its only owner.
  store_ = gtk_tree_store_new(kColumns, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING);
  view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  g_object_unref(store_);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view_), FALSE);
  atk_object_set_name(gtk_widget_get_accessible(view_), _("Drives"));
  GtkTreeViewColumn* column = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(column, _("Name"));
  GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(column, icon, FALSE);
  gtk_tree_view_column_add_attribute(column, icon, "pixbuf", kIcon);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(column, text, TRUE);
  gtk_tree_view_column_add_attribute(column, text, "markup", kLabel);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view_), column);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
  // Browse mode keeps one row selected and does not let the user clear the selection.
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);
  g_signal_connect(view_, "test-expand-row", G_CALLBACK(onTestExpand), this);
  g_signal_connect(selection, "changed", G_CALLBACK(onChanged), this);
  g_signal_connect(view_, "row-activated", G_CALLBACK(onRowActivated), this);

  scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled_), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scrolled_), view_);
  populate(list_, nullptr);
}

void DrivesPanel::populate(const std::vector<std::string>& list, GtkTreeIter* parent) {
  bool any = false;
  for (const std::string& description : list) {
    // With hideVirtual_, rows containing "|custom=" are skipped and do not count as listed rows.
    if (hideVirtual_ && description.find("|custom=") != std::string::npos) continue;
    const std::string type = descriptionValue(description, "type");
    const std::string id = descriptionValue(description, "id");
    const bool choosable = oneOf(type, kChoosableTypes);
    GtkTreeIter row;
    gtk_tree_store_append(store_, &row, parent);
    const std::string label = descriptionLabel(description, id, type, kLabelMarkup | kLabelWithId | kLabelTranslate);
    gtk_tree_store_set(store_, &row, kIcon, typeIcon(type), kLabel, label.c_str(), kDescription,
                       (choosable ? description + kOkMarker : description).c_str(), -1);
    any = true;
    bool expandable = oneOf(type, kNetworkTypes);
    if (oneOf(type, kBrowsedTypes)) {
      std::vector<std::string> children;
      // A browsed row opens only when listing succeeds and gives at least one child.
      expandable = drives_.list(id, children) && !children.empty();
    }
    // The placeholder has an empty description, so it is never choosable and has no id to match.
    if (expandable) {
      GtkTreeIter placeholder;
      gtk_tree_store_append(store_, &placeholder, &row);
      gtk_tree_store_set(store_, &placeholder, kLabel, _("&lt;empty&gt;"), kDescription, "", -1);
    }
  }
  // An opened row whose listing showed nothing gets a placeholder that reads "<empty>"; an empty
  // top level stays empty.
  if (!any && parent) {
    GtkTreeIter placeholder;
    gtk_tree_store_append(store_, &placeholder, parent);
    gtk_tree_store_set(store_, &placeholder, kLabel, _("&lt;empty&gt;"), kDescription, "", -1);
  }
}

void DrivesPanel::fillChildren(GtkTreeIter* row) {
  GtkTreeIter child;
  while (gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &child, row)) gtk_tree_store_remove(store_, &child);
  std::vector<std::string> children;
  drives_.list(descriptionValue(rowDescription(row), "id"), children);
  populate(children, row);
}

gboolean DrivesPanel::onTestExpand(GtkTreeView*, GtkTreeIter* row, GtkTreePath*, gpointer self) {
  auto* panel = static_cast<DrivesPanel*>(self);
  panel->select(row);
  panel->fillChildren(row);
  // FALSE lets the row open once its children have been refilled.
  return FALSE;
}

void DrivesPanel::onChanged(GtkTreeSelection*, gpointer self) {
  auto* panel = static_cast<DrivesPanel*>(self);
  if (panel->selectionChanged_) panel->selectionChanged_();
}

void DrivesPanel::onRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer self) {
  auto* panel = static_cast<DrivesPanel*>(self);
  if (panel->activated_) panel->activated_();
}

std::string DrivesPanel::rowDescription(GtkTreeIter* row) const {
  gchar* text = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(store_), row, kDescription, &text, -1);
  // Placeholder rows give an empty description.
  std::string description = text ? text : "";
  g_free(text);
  return description;
}

std::string DrivesPanel::selected() const {
  GtkTreeIter row;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
  if (!gtk_tree_selection_get_selected(selection, nullptr, &row)) return std::string();
  return rowDescription(&row);
}

// Walks up through the parents, prefixing each id: a row with id c under b under a gives "a|b|c".
// Empty when nothing is selected.
std::string DrivesPanel::selectedPath() const {
  GtkTreeIter row;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
  if (!gtk_tree_selection_get_selected(selection, nullptr, &row)) return std::string();
  std::string path = descriptionValue(rowDescription(&row), "id");
  GtkTreeIter parent;
  while (gtk_tree_model_iter_parent(GTK_TREE_MODEL(store_), &parent, &row)) {
    path = descriptionValue(rowDescription(&parent), "id") + "|" + path;
    row = parent;
  }
  return path;
}

void DrivesPanel::select(GtkTreeIter* row) {
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), row);
  // Moving the cursor also selects the row in browse mode; the row is then scrolled into view.
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), path, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view_), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

// Searches only the direct children of parent, or the top level when parent is null.
bool DrivesPanel::findChild(GtkTreeIter* parent, const std::string& id, GtkTreeIter& found) {
  GtkTreeIter child;
  bool more = gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &child, parent);
  while (more) {
    if (descriptionValue(rowDescription(&child), "id") == id) {
      found = child;
      return true;
    }
    more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &child);
  }
  return false;
}

// Returns false on an empty path or when an id along it is not found.
bool DrivesPanel::selectByPath(const std::string& path) {
  if (path.empty()) return false;
  GtkTreeIter row;
  GtkTreeIter* parent = nullptr;
  const std::vector<std::string> ids = splitList(path, "|");
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!findChild(parent, ids[i], row)) return false;
    if (i + 1 < ids.size()) {
      GtkTreePath* treePath = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), &row);
      gtk_tree_view_expand_row(GTK_TREE_VIEW(view_), treePath, FALSE);
      gtk_tree_path_free(treePath);
      // Expanding refilled the children; find the row again under its parent.
      if (!findChild(parent, ids[i], row)) return false;
    }
    parent = &row;
  }
  select(&row);
  return true;
}

// Depth-first and pre-order, so the first row listed with that id wins.
bool DrivesPanel::findRow(GtkTreeIter* parent, const std::string& id, GtkTreeIter& found) {
  // Only the rows already listed are searched: nothing is expanded for it.
  GtkTreeIter child;
  bool more = gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &child, parent);
  while (more) {
    if (descriptionValue(rowDescription(&child), "id") == id) {
      found = child;
      return true;
    }
    if (findRow(&child, id, found)) return true;
    more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &child);
  }
  return false;
}

// The store is cleared, so expanded rows and the selection are lost.
void DrivesPanel::setList(std::vector<std::string> list) {
  list_ = std::move(list);
  gtk_tree_store_clear(store_);
  populate(list_, nullptr);
}

void DrivesPanel::refreshSelectedChildren() {
  GtkTreeIter row;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
  if (!gtk_tree_selection_get_selected(selection, nullptr, &row)) return;
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), &row);
  // Collapsing and then opening again fires test-expand-row, which refills the children from
  // drives_.
  gtk_tree_view_collapse_row(GTK_TREE_VIEW(view_), path);
  // A row that had no children before gets the placeholder that lets it open.
  if (!gtk_tree_model_iter_has_child(GTK_TREE_MODEL(store_), &row)) {
    GtkTreeIter placeholder;
    gtk_tree_store_append(store_, &placeholder, &row);
    gtk_tree_store_set(store_, &placeholder, kLabel, _("&lt;empty&gt;"), kDescription, "", -1);
  }
  gtk_tree_view_expand_row(GTK_TREE_VIEW(view_), path, FALSE);
  gtk_tree_path_free(path);
}

bool DrivesPanel::selectById(const std::string& id) {
  GtkTreeIter row;
  // An empty id is refused at once, so placeholder rows are never selected by it.
  if (id.empty() || !findRow(nullptr, id, row)) return false;
  select(&row);
  return true;
}

}  // namespace gtk
