#pragma once
// The file browser: the folder tree at the left, the shown folder's entries
// at the right, ticks on both, over the tree the wizard built.
#include <gtk/gtk.h>

#include <memory>

#include "gtk/dialogs/FileChooser.h"
#include "gtk/browser/FindCriteria.h"
#include "gtk/browser/FileList.h"
#include "gtk/browser/FolderTree.h"
#include "gtk/Interface.h"
#include "gtk/browser/TreeInterface.h"

namespace gtk {

class TreeInterfaceImpl : public TreeInterface, public InterfaceForPanels {
 public:
  TreeInterfaceImpl(tree::MapHandle map, Interface& ui, GtkWindow* mainWindow);
  ~TreeInterfaceImpl() override;
  TreeInterfaceImpl(const TreeInterfaceImpl&) = delete;
  TreeInterfaceImpl& operator=(const TreeInterfaceImpl&) = delete;

  // The paned widget the main window shows in its work area.
  GtkWidget* widget() const { return paned_; }
  // Applies the status filter flags to the tree and shows the result.
  void applyFilter();

  // TreeInterface
  void refreshFileList() override;
  FrTreeInterface& userInterface() override { return ui_; }
  tree::Map& map() override { return *map_; }
  void refreshTicks() override;
  void rebuildFolderTree() override;
  bool currentEntry(tree::ElemRef& ref) override;
  bool fileListCursor(tree::ElemRef& ref) override { return fileList_.cursor(ref); }
  bool reveal(tree::ElemRef ref) override;

  // InterfaceForPanels
  void showFolder(tree::ElemRef ref) override { fileList_.showFolder(ref); }
  void activate(tree::ElemRef ref) override;
  bool setFolderTick(tree::ElemRef ref, bool value) override;
  bool setFileTick(tree::ElemRef ref, bool value) override;
  void properties(tree::ElemRef ref) override;

  // The commands of the main window that work on the browser.
  void viewFile();
  void propertiesOfCurrent();
  void information();
  // addressMode: the Address/LBA map, else the structural listing.
  void report(bool addressMode, FileChooser& chooser);
  // Find File asks for the criteria and finds from the top; Find Next goes
  // on from the file list's cursor with the criteria last confirmed.
  void findFile();
  void findNextFile();
  void selectByMask();
  void filterByStatus();
  Interface& gtkInterface() { return ui_; }
  GtkWindow* window() const { return window_; }

 private:
  bool setTick(tree::ElemRef ref, bool value);
  void findFrom(const tree::ElemRef* start);

  tree::MapHandle map_;
  Interface& ui_;
  GtkWindow* window_;
  FolderTree folderTree_;
  FileList fileList_;
  GtkWidget* paned_;
  FindCriteria findCriteria_;
  std::string mask_ = "*.txt";
};

}  // namespace gtk
