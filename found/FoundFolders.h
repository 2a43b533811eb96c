#pragma once
// The folders of the found-files tree as the data file "cbr.directories"
// describes them: one record per sub-folder, naming its type folder and the
// type names ("t" of a found file) it gathers.
#include <string>
#include <vector>

#include "main/Config.h"

namespace tree::cbr {

struct FolderRecord {
  std::string type;                // the type folder, untranslated
  std::string subtype;             // the sub-folder, untranslated
  std::vector<std::string> files;  // type names, split at blanks and trimmed
};

// The records of the file in their order; nothing is dropped here.
std::vector<FolderRecord> folderRecords(const std::vector<Config>& records);
// Same from the text of such a file; false when it is not a records file.
bool parseFolderRecords(const std::string& text, std::vector<FolderRecord>& out);
// Reads the file; a missing or unreadable file writes "CbrMapImpl(56): " and
// the path to the debug log and throws InternalError "CbrMapImpl(57)".
std::vector<FolderRecord> loadFolderRecords(const std::string& path);

}  // namespace tree::cbr
