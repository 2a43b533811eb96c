#include "session/SourceOpen.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>

#include "discovery/ImageKind.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"

namespace session {

namespace {

SourceOpening refused(SourceProblem problem, int systemError = 0, uint64_t bytes = 0) {
  SourceOpening opening;
  opening.problem = problem;
  opening.systemError = systemError;
  opening.bytes = bytes;
  return opening;
}

// The reader alone would only say "invalid file" for these.
SourceOpening pathProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return refused(SourceProblem::Missing, errno);
  if (S_ISDIR(info.st_mode)) return refused(SourceProblem::Folder);
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return refused(SourceProblem::NotDiskOrImage);
  if (::access(path.c_str(), R_OK) != 0) return refused(SourceProblem::Unreadable, errno);
  return SourceOpening();
}

}  // namespace

SourceFacts sourceFacts(const Driver& driver, const std::string& description) {
  const std::string type = descriptionValue(description, "type");
  SourceFacts facts;
  facts.id = descriptionValue(description, "id");
  facts.label = descriptionLabel(description, kLabelWithId | kLabelTranslate);
  facts.savedLabel = descriptionLabel(description, kLabelWithId);
  facts.description = description;
  // A disk has partition tables to rebuild. An image file or a virtual driver
  // may hold a whole disk as well, and is treated as one when it does, so that
  // an image and the disk it was copied from give the same file systems.
  // A floppy image is a floppy: without that its FAT12 volume, having no
  // partition entry, would be dropped as too thinly evidenced.
  facts.isFloppy = type == "floppy" || ((type == "file" || type == "partition") && imageIsFloppy(driver));
  facts.usesPartitionTables =
      type == "drive" || (type != "partition" && type != "floppy" && imageHoldsWholeDisk(driver));
  facts.sectorCount = driver.sectorCount();
  return facts;
}

namespace {

// listed: the Source is a virtual driver a person named, to be described as
// the drives panel lists it once its size is known.
SourceOpening openDescribed(const std::string& description, const std::vector<std::string>& drivers,
                            FrTreeInterface* window, bool listed) {
  dt::ReaderPtr reader = buildReader(drivers, description, window);
  if (!reader) return refused(SourceProblem::NotBuilt);
  const uint64_t bytes = reader->size();
  if (bytes == 0) return refused(SourceProblem::Empty);
  if (bytes < kSectorSize) return refused(SourceProblem::NoWholeSector, 0, bytes);
  SourceOpening opening;
  opening.bytes = bytes;
  opening.driver = std::make_shared<Driver>(reader, kSectorSize);
  opening.driver->facts() = sourceFacts(*opening.driver, listed ? listedDriverLine(description, bytes) : description);
  opening.driver->facts().builtFrom = descriptionLines(description, drivers);
  return opening;
}

}  // namespace

SourceOpening openSourceDescription(const std::string& description, const std::vector<std::string>& drivers,
                                    FrTreeInterface* window) {
  return openDescribed(description, drivers, window, false);
}

SourceOpening openNamedSource(const std::string& name, const std::vector<std::string>& drivers,
                              FrTreeInterface* window) {
  const bool virtualDriver = isDriverId(name, drivers);
  if (!virtualDriver) {
    SourceOpening problem = pathProblem(name);
    if (problem.problem != SourceProblem::None) return problem;
  }
  const std::string description = sourceDescription(name, drivers);
  if (description.empty()) return refused(SourceProblem::BarInName);
  return openDescribed(description, drivers, window, virtualDriver);
}

bool readsTheSameSource(const SourceFacts& one, const SourceFacts& other) {
  return one.id == other.id && one.builtFrom == other.builtFrom;
}

bool isDriverId(const std::string& id, const std::vector<std::string>& drivers) {
  for (const std::string& line : drivers)
    if (descriptionValue(line, "id") == id) return true;
  return false;
}

std::string listedDriverLine(const std::string& line, uint64_t size) {
  std::string listed;
  for (const std::string& field : splitList(line, "|")) {
    const std::string key = field.substr(0, field.find('='));
    if (field.empty() || key == "size" || key == "custom") continue;
    listed += (listed.empty() ? "" : "|") + field;
  }
  return listed + "|size=" + std::to_string(size) + "|custom=";
}

}  // namespace session
