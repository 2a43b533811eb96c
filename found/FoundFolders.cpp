/*
 * Turns the records of the folder data file into FolderRecords, one per record and in the same
 * order: its Type, its Subtype and the type names in its Files. Both parseFolderRecords, on text,
 * and loadFolderRecords, on a file, read the records with "Type" as the record key and '#' as the
 * comment character.
 */
#include "found/FoundFolders.h"

#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/Errors.h"

namespace tree::cbr {

namespace {
constexpr char kRecordKey[] = "Type";
constexpr char kCommentChar = '#';

std::vector<std::string> typeNames(const std::string& list) {
  std::vector<std::string> names;
  for (std::string& name : configList(list, ' '))
    // Runs of blanks leave empty pieces; an empty type name would gather the
    // files that have no type at all.
    if (!name.empty()) names.push_back(std::move(name));
  return names;
}
}  // namespace

std::vector<FolderRecord> folderRecords(const std::vector<Config>& records) {
  std::vector<FolderRecord> folders;
  folders.reserve(records.size());
  for (const Config& record : records)
    folders.push_back({record.getString("Type"), record.getString("Subtype"), typeNames(record.getString("Files"))});
  return folders;
}

bool parseFolderRecords(const std::string& text, std::vector<FolderRecord>& out) {
  std::vector<Config> records;
  if (!parseRecordsText(records, text, kRecordKey, kCommentChar)) return false;
  // When the text does not parse, out is left as it was.
  out = folderRecords(records);
  return true;
}

std::vector<FolderRecord> loadFolderRecords(const std::string& path) {
  std::vector<Config> records;
  // A missing folder file stops the tree from being built, since the MapImpl constructor calls
  // this and lets the error pass.
  if (!readRecordsFile(records, path, kRecordKey, kCommentChar)) {
    DebugLog() << "CbrMapImpl(56): " << path << "\n";
    throw InternalError("CbrMapImpl(57)");
  }
  return folderRecords(records);
}

}  // namespace tree::cbr
