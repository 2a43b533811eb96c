#include "cli/Source.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "main/Intl.h"
#include "main/Text.h"
#include "discovery/ImageKind.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"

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

// The engine would only say "invalid file" for these; the plain reason helps more.
std::string pathProblem(const std::string& source) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) return source + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return source + ": " + std::strerror(EISDIR);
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
  bool floppy = type == "floppy" || (type == "file" && imageIsFloppy(driver));
  bool wholeDisk = type == "drive" || (type != "partition" && type != "floppy" && imageHoldsWholeDisk(driver));
  properties.setBool("USES_PARTITION_TABLES", wholeDisk);
  properties.setBool("IS_FLOPPY", floppy);
  properties.set("OPTIONS", description);
}

}  // namespace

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

SourceRoots systemSourceRoots() {
  SourceRoots roots;
  const char* prefix = g_getenv("TOLVEX_SYSTEM_ROOT");
  if (!prefix || !*prefix) return roots;
  const std::string root = prefix;
  roots.sysBlock = root + roots.sysBlock;
  roots.sysClassBlock = root + roots.sysClassBlock;
  roots.mounts = root + roots.mounts;
  roots.udevData = root + roots.udevData;
  roots.dev = root + roots.dev;
  return roots;
}

}  // namespace cli
