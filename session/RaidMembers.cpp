/*
 * Checks and opens the member files or devices of a disk set before RAID detection.
 * checkMemberNames judges the list from the names and stat data alone. openMembers runs that check
 * first, then builds one reader per name in order. detectMemberSet hands those readers to
 * raid::detectRaid only when nothing failed. memberProblemSentence words the three problems both
 * front ends describe alike.
 */
#include "session/RaidMembers.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "main/Intl.h"
#include "main/Text.h"
#include "session/SourceOpen.h"
#include "storage/Sector.h"
#include "storage/VirtualDriver.h"

namespace session {

MemberCheck checkMemberNames(const std::vector<std::string>& names, const std::vector<std::string>& drivers) {
  // Fewer than two names is refused before any name is examined, so member stays empty.
  if (names.size() < 2) return MemberCheck{MemberProblem::TooFew, std::string()};
  std::set<std::string> seen;
  // A file under two names, or a device under a second path, would be read
  // as two members.
  std::set<std::pair<dev_t, ino_t>> files;
  for (const std::string& name : names) {
    // Checks run in this order for each name, and the first name failing any of them ends the loop
    // and is the one reported.
    if (name.find_first_of(",|") != std::string::npos) return MemberCheck{MemberProblem::BadName, name};
    if (!seen.insert(name).second) return MemberCheck{MemberProblem::NamedTwice, name};
    struct stat info {};
    // Virtual driver ids and paths that cannot be stat'ed are checked only by name, not for being
    // the same file.
    if (isDriverId(name, drivers) || ::stat(name.c_str(), &info) != 0) continue;
    // A block device is keyed by its device number with zero for st_dev, so two paths to one
    // device collide. Other files are keyed by device and inode, so two hard links to one file
    // collide.
    const auto identity = S_ISBLK(info.st_mode) ? std::make_pair(dev_t{0}, static_cast<ino_t>(info.st_rdev))
                                                : std::make_pair(info.st_dev, info.st_ino);
    if (!files.insert(identity).second) return MemberCheck{MemberProblem::SameFile, name};
  }
  return MemberCheck();
}

OpenedMembers openMembers(const std::vector<std::string>& names, const std::vector<std::string>& drivers,
                          FrTreeInterface* window) {
  OpenedMembers opened;
  opened.check = checkMemberNames(names, drivers);
  if (opened.check.problem != MemberProblem::None) return opened;
  for (const std::string& name : names) {
    dt::ReaderPtr reader = buildReader(drivers, sourceDescription(name, drivers), window);
    // Readers already built are cleared, so readers is empty whenever check reports a problem.
    if (!reader || reader->size() < kSectorSize) {
      opened.check = MemberCheck{reader ? MemberProblem::NoWholeSector : MemberProblem::NotBuilt, name};
      opened.readers.clear();
      return opened;
    }
    opened.readers.push_back(std::move(reader));
  }
  return opened;
}

MemberDetection detectMemberSet(const std::vector<std::string>& names, const std::vector<std::string>& drivers,
                                FrTreeInterface* window) {
  OpenedMembers opened = openMembers(names, drivers, window);
  MemberDetection result;
  result.check = opened.check;
  // detection keeps its default value unless every member opened.
  if (opened.check.problem == MemberProblem::None) result.detection = raid::detectRaid(opened.readers);
  return result;
}

std::string memberProblemSentence(const MemberCheck& check) {
  switch (check.problem) {
    case MemberProblem::NamedTwice:
      return formatText(_("%1 is named twice; name each member once."), check.member);
    case MemberProblem::SameFile:
      return formatText(_("%1 is the same file as another member; name each member once."), check.member);
    case MemberProblem::NoWholeSector:
      return formatText(_("%1 holds no whole sector, so it cannot be a member of a disk set."), check.member);
    case MemberProblem::None:
    case MemberProblem::TooFew:
    case MemberProblem::BadName:
    case MemberProblem::NotBuilt:
      break;
  }
  // Problems each front end words for itself, and NotBuilt, give an empty string.
  return std::string();
}

}  // namespace session
