#include "ntfs/NtfsEntry.h"

#include "main/FileTime.h"
#include "ondisk/ntfs/NtfsFileName.h"

namespace ntfs {

bool describeCurrentFile(NtfsFileParser& parser, tree::Elem& out) {
  const bool directory = parser.isDirectory();
  StreamDescriptor data;
  if (!directory && !parser.dataStream(data)) {
    // A file with no unnamed DATA stream at all (an index-only system file,
    // a file with named streams only) is empty; one whose stream is damaged
    // is not described.
    std::vector<LocatedAttribute> unnamed;
    parser.cache().findAttributes(unnamed, kAttrData, ConstArray(nullptr, 0));
    if (!unnamed.empty()) return false;
    data = StreamDescriptor{};
    data.realSize = 0;
  }

  // The lowest namespace wins (POSIX, WIN32, DOS, WIN32 and DOS): the long
  // name before its DOS alias, the first of equals.
  std::vector<LocatedAttribute> names;
  parser.cache().findAttributes(names, kAttrFileName, ConstArray(nullptr, 0));
  bool found = false;
  FileNameValue chosen;
  std::vector<uint8_t> chosenValue;
  for (const LocatedAttribute& attribute : names) {
    std::vector<uint8_t> value;
    if (!parser.readAttributeValue({attribute}, value)) continue;
    FileNameValue name;
    if (!parseFileNameValue(ConstArray(value.data(), static_cast<uint32_t>(value.size())), name)) continue;
    if (found && name.nameSpace >= chosen.nameSpace) continue;
    found = true;
    chosen = name;
    chosenValue = std::move(value);
    if (chosen.nameSpace == kNamespacePosix) break;
  }
  if (!found) return false;

  ConstArray value(chosenValue.data(), static_cast<uint32_t>(chosenValue.size()));
  out = tree::Elem(fileNameText(value, chosen), chosen.parentRecord, tree::NONE64,
                   directory ? 0 : data.realSize, fileTimeToUnix(chosen.modificationTime));
  out.set(tree::Elem::SYSTEM, (chosen.flags & kFileNameFlagSystem) != 0);
  out.set(tree::Elem::DIRECTORY, directory);
  out.set(tree::Elem::DELETED, parser.deleted());
  out.set(tree::Elem::HAS_UNREADABLE, !directory && parser.hasUnreadableData(data));
  out.set(tree::Elem::TORN, parser.torn());
  out.Generation = parser.sequenceNumber();
  out.setLinkKind(tree::Elem::FROM);
  return true;
}

}  // namespace ntfs
