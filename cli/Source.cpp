#include "cli/Source.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "main/Intl.h"
#include "main/Text.h"
#include "discovery/ImageKind.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/SourceGuard.h"

namespace cli {

namespace {

// Passes the engine's messages on to the terminal and keeps the last one, so
// the caller learns why opening failed without the text being shown twice.
class RememberingInterface : public FrTreeInterface {
 public:
  explicit RememberingInterface(FrTreeInterface* terminal) : terminal_(terminal) {}
  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override {
    last = text;
    return terminal_ ? terminal_->message(question, text, defaultNo, checkText) : 0;
  }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override {
    return terminal_ ? terminal_->createProgress(title) : nullptr;
  }
  std::string last;

 private:
  FrTreeInterface* terminal_;
};

// The engine would only say "invalid file" for these; the plain reason, and
// what to do about it, helps more.
std::string pathProblem(const std::string& source) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0)
    return formatText(_("Cannot open the Source %1: %2."), source, std::strerror(errno));
  if (S_ISDIR(info.st_mode))
    return formatText(_("The Source %1 is a folder; give a disk, a partition or an image file."), source);
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
    return formatText(_("The Source %1 is not a disk, a partition or an image file."), source);
  if (::access(source.c_str(), R_OK) != 0) {
    const int error = errno;
    if (error == EACCES)
      return formatText(_("Cannot read the Source %1: permission denied. Run tvx as root, or as a user who may "
                          "read it."),
                        source);
    return formatText(_("Cannot read the Source %1: %2."), source, std::strerror(error));
  }
  return std::string();
}

void setWizardProperties(Driver& driver, const std::string& description) {
  const std::string type = descriptionValue(description, "type");
  Attributes& properties = driver.properties();
  properties.set("ID", descriptionValue(description, "id"));
  properties.set("DESCRIPTION", descriptionLabel(description, kLabelWithId | kLabelTranslate));
  properties.set("DESCRIPTION_BIN", descriptionLabel(description, kLabelWithId));
  // The desktop program offers a disk only as a "drive"; tvx is mostly given
  // images, so an image or a virtual driver that holds a whole disk gets its
  // partition tables rebuilt too.
  // A floppy image is a floppy: without that its FAT12 volume, having no
  // partition entry, would be dropped as too thinly evidenced.
  bool floppy = type == "floppy" || ((type == "file" || type == "partition") && imageIsFloppy(driver));
  bool wholeDisk = type == "drive" || (type != "partition" && type != "floppy" && imageHoldsWholeDisk(driver));
  properties.setBool("USES_PARTITION_TABLES", wholeDisk);
  properties.setBool("IS_FLOPPY", floppy);
  properties.set("OPTIONS", description);
}

}  // namespace

bool refuseIfOnSource(const std::string& path, const std::string& what, const Context& context) {
  if (context.line.positional.empty()) return false;
  std::string why;
  if (!writesToSource(path, sourcePaths(context.line.positional[0], context.line.global.drivers), why,
                      systemSourceRoots()))
    return false;
  std::fprintf(stderr, "tvx: %s\n", formatText(_("%1 %2 cannot be written: %3"), what, path, why).c_str());
  return true;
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

Config& programConfig() {
  static Config config;
  return config;
}

std::shared_ptr<Driver> openSource(const std::string& source, const Context& context, std::string& error) {
  RememberingInterface window(context.terminal);
  auto refuse = [&](const std::string& text) -> std::shared_ptr<Driver> {
    window.message(false, text, false, nullptr);
    error = text;
    return nullptr;
  };
  const std::vector<std::string>& drivers = context.line.global.drivers;
  const bool virtualDriver = isDriverId(source, drivers);
  if (!virtualDriver) {
    std::string problem = pathProblem(source);
    if (!problem.empty()) return refuse(problem);
  }
  std::string description = sourceDescription(source, drivers);
  if (description.empty()) return refuse(formatText(_("%1: a Source name cannot contain \"|\""), source));

  dt::ReaderPtr reader = buildReader(drivers, description, &window);
  if (!reader) {
    error = window.last;
    return nullptr;
  }
  if (reader->size() == 0) return refuse(formatText(_("%1: the Source is empty"), source));
  if (reader->size() < kSourceSectorSize)
    return refuse(formatText(_("%1: the Source holds no whole sector (%2 bytes)"), source,
                             std::to_string(reader->size())));
  // The wizard keeps a virtual driver's line as the drives panel lists it.
  if (virtualDriver) description = listedDriverLine(description, reader->size());
  auto driver = std::make_shared<Driver>(reader, kSourceSectorSize);
  setWizardProperties(*driver, description);
  return driver;
}

}  // namespace cli
