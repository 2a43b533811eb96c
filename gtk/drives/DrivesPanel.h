#pragma once
// The tree in which a Source is picked: disks, floppies and file-system roots
// at the top, then the virtual drivers; disks, partitions and folders open on
// demand. Rows that may be chosen carry the "ok" marker in their description.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

class DrivesVFS;

namespace gtk {

class DrivesPanel {
 public:
  // list: the top-level descriptions (devices, then virtual drivers).
  DrivesPanel(DrivesVFS& drives, std::vector<std::string> list, bool hideVirtual);
  DrivesPanel(const DrivesPanel&) = delete;
  DrivesPanel& operator=(const DrivesPanel&) = delete;

  // The scrolled tree; owned by whatever it is packed into.
  GtkWidget* widget() const { return scrolled_; }
  // The selected row's description (with "|ok=|" when it may be chosen); empty when none.
  std::string selected() const;
  // The ids of the selected row and its ancestors from the top down, joined with "|".
  std::string selectedPath() const;
  bool selectByPath(const std::string& path);
  bool selectById(const std::string& id);

  // The top-level descriptions it shows, and showing others (the tree is built anew).
  const std::vector<std::string>& list() const { return list_; }
  void setList(std::vector<std::string> list);
  // Lists the selected row's children again: closed and opened.
  void refreshSelectedChildren();

  void onSelectionChanged(std::function<void()> handler) { selectionChanged_ = std::move(handler); }
  void onActivated(std::function<void()> handler) { activated_ = std::move(handler); }

  static constexpr const char* kOkMarker = "|ok=|";
  static bool mayBeChosen(const std::string& description);
  // The description without the marker.
  static std::string plainDescription(const std::string& description);

 private:
  enum Column : int { kIcon = 0, kLabel = 1, kDescription = 2, kColumns = 3 };

  void populate(const std::vector<std::string>& list, GtkTreeIter* parent);
  void fillChildren(GtkTreeIter* row);
  bool findChild(GtkTreeIter* parent, const std::string& id, GtkTreeIter& found);
  bool findRow(GtkTreeIter* parent, const std::string& id, GtkTreeIter& found);
  std::string rowDescription(GtkTreeIter* row) const;
  void select(GtkTreeIter* row);

  static gboolean onTestExpand(GtkTreeView* view, GtkTreeIter* row, GtkTreePath* path, gpointer self);
  static void onChanged(GtkTreeSelection* selection, gpointer self);
  static void onRowActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, gpointer self);

  DrivesVFS& drives_;
  std::vector<std::string> list_;
  bool hideVirtual_;
  GtkTreeStore* store_;
  GtkWidget* view_;
  GtkWidget* scrolled_;
  std::function<void()> selectionChanged_;
  std::function<void()> activated_;
};

}  // namespace gtk
