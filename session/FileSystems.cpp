/*
 * Registers the FAT, NTFS and found map makers once, however often it is called.
 */
#include "session/FileSystems.h"

#include "fat/FatMapMaker.h"
#include "found/FoundMapMaker.h"
#include "ntfs/NtfsMapMaker.h"

void registerFileSystemTrees() {
  // The lambda runs only on the first call.
  static const bool registered = [] {
    tree::registerFatMapMaker();
    tree::registerNtfsMapMaker();
    tree::cbr::registerFoundMapMaker();
    return true;
  }();
  (void)registered;
}
