#pragma once
// The file browser as the main window and the panels see it. The browser
// owns the status filter flags of its tree and the copies View File made.
#include <memory>

#include "main/InterfaceCallback.h"
#include "main/TmpFiles.h"
#include "tree/Elem.h"
#include "tree/Map.h"

namespace gtk {

class TreeInterface {
 public:
  virtual ~TreeInterface() = default;
  virtual void refreshFileList() = 0;
  virtual FrTreeInterface& userInterface() = 0;
  virtual tree::Map& map() = 0;
  virtual void refreshTicks() = 0;
  virtual void rebuildFolderTree() = 0;
  // The selected folder when the folder tree has the focus, else the file list's cursor row.
  virtual bool currentEntry(tree::ElemRef& ref) = 0;
  virtual bool fileListCursor(tree::ElemRef& ref) = 0;
  virtual bool reveal(tree::ElemRef ref) = 0;

  int filterFlags = 0;
  TmpFiles tmpFiles;
};

// What the folder tree and the file list call back.
class InterfaceForPanels {
 public:
  virtual ~InterfaceForPanels() = default;
  virtual tree::Map& map() = 0;
  virtual void showFolder(tree::ElemRef ref) = 0;
  virtual void activate(tree::ElemRef ref) = 0;
  // Both return the entry's new tick.
  virtual bool setFolderTick(tree::ElemRef ref, bool value) = 0;
  virtual bool setFileTick(tree::ElemRef ref, bool value) = 0;
  virtual void properties(tree::ElemRef ref) = 0;
};

}  // namespace gtk
