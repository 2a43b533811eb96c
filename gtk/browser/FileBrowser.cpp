/*
 * Builds the browser's paned widget, with the folder tree on the left and the file list on the
 * right, and routes the panels' requests to the tree. Both panels receive this object at
 * construction. Ticks go through ParserSelect and refresh both panels' icons. Filtering reruns
 * ParserFilter and rebuilds the folder tree. The current entry comes from whichever panel has
 * focus.
 */
#include "gtk/browser/FileBrowser.h"

#include "main/DebugLog.h"
#include "tree/MapIterator.h"
#include "tree/Parser.h"

namespace gtk {

namespace {

constexpr int kDividerPosition = 250;

GtkWidget* scrolled(GtkWidget* child) {
  GtkWidget* window = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(window), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(window), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(window), child);
  return window;
}

// What a new browser hides before anyone asks: empty folders and files with
// sector errors everywhere, and the files the tree's kind trusts least.
int initialFilterFlags(const tree::Map& map) {
  // Empty folders and unreadable files are hidden from the start. The loop also adds the hide bit
  // of any status filter worded "invalid", if the tree's kind defines one.
  int flags = tree::FILTER_HIDE_EMPTY_FOLDERS | tree::FILTER_HIDE_UNREADABLE;
  for (const tree::StatusFilter& criterion : map.statusFilters())
    if (std::string(criterion.word) == "invalid") flags |= criterion.hideBit;
  return flags;
}

}  // namespace

TreeInterfaceImpl::TreeInterfaceImpl(tree::MapHandle map, Interface& ui, GtkWindow* mainWindow)
    : map_(std::move(map)), ui_(ui), window_(mainWindow), folderTree_(*this), fileList_(*this, ui, mainWindow) {
  filterFlags = initialFilterFlags(*map_);
  paned_ = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  // Sinking the floating reference keeps the paned widget alive while it is added to or removed
  // from the main window; the destructor releases it.
  g_object_ref_sink(paned_);
  gtk_paned_pack1(GTK_PANED(paned_), scrolled(folderTree_.view()), FALSE, TRUE);
  gtk_paned_pack2(GTK_PANED(paned_), scrolled(fileList_.view()), TRUE, TRUE);
  // The divider starts 250 pixels from the left edge.
  gtk_paned_set_position(GTK_PANED(paned_), kDividerPosition);
}

TreeInterfaceImpl::~TreeInterfaceImpl() {
  // The widgets go first: their signals point at the panels.
  gtk_widget_destroy(paned_);
  g_object_unref(paned_);
}

void TreeInterfaceImpl::applyFilter() {
  tree::ParserFilter filter(*map_, filterFlags);
  try {
    filter.run(&ui_);
  } catch (const InterruptedException&) {
    DebugLog() << "TreeInterface(530)" << "\n";
  }
  rebuildFolderTree();
}

void TreeInterfaceImpl::refreshFileList() {
  fileList_.setTitles();
  fileList_.reload();
}

void TreeInterfaceImpl::rebuildFolderTree() { folderTree_.rebuild(); }

void TreeInterfaceImpl::refreshTicks() {
  folderTree_.refreshIcons();
  fileList_.refreshIcons();
}

bool TreeInterfaceImpl::currentEntry(tree::ElemRef& ref) {
  // The folder tree counts only while it has keyboard focus; otherwise the file list's cursor is
  // used.
  if (gtk_widget_has_focus(folderTree_.view())) return folderTree_.selected(ref);
  return fileList_.cursor(ref);
}

bool TreeInterfaceImpl::reveal(tree::ElemRef ref) {
  // The folder is revealed first, so the file list shows it before the entry is selected.
  if (!folderTree_.revealFolder(ref.key)) return false;
  return fileList_.selectEntry(ref);
}

void TreeInterfaceImpl::activate(tree::ElemRef ref) {
  tree::IteratorHandle entry = tree::createIterator(*map_, ref, false, false);
  // Activating a folder opens it in the tree; activating a file selects it in the list and runs
  // View File on it.
  if (entry->isDirectory()) {
    folderTree_.selectChild(ref);
  } else {
    gtk_widget_grab_focus(fileList_.view());
    fileList_.selectEntry(ref);
    viewFile();
  }
}

bool TreeInterfaceImpl::setTick(tree::ElemRef ref, bool value) {
  // An empty mask ticks the entry and everything below it; the folders above follow.
  const bool ticked = tree::ParserSelect(*map_, std::string()).select(ref, value, &ui_);
  // Both panels refresh, since one tick can change marks on folders in the tree and on entries in
  // the list.
  refreshTicks();
  return ticked;
}

// Folder ticks and file ticks take the same path.
bool TreeInterfaceImpl::setFolderTick(tree::ElemRef ref, bool value) { return setTick(ref, value); }
bool TreeInterfaceImpl::setFileTick(tree::ElemRef ref, bool value) { return setTick(ref, value); }

}  // namespace gtk
