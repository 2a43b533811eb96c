#include "gtk/SourceOpen.h"

#include "discovery/ImageKind.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"

namespace gtk {

namespace {
constexpr uint64_t kSourceSectorSize = 512;
}

DriverPtr openSourceDriver(const std::string& description, const std::string& treePath,
                           const std::vector<std::string>& virtualDrivers, FrTreeInterface& ui) {
  dt::ReaderPtr reader = buildReader(virtualDrivers, description, &ui);
  if (!reader) return nullptr;
  if (reader->size() < kSourceSectorSize) {
    ui.message(false, formatText(_("%1: the Source holds no whole sector (%2 bytes)"),
                                 descriptionValue(description, "id"), std::to_string(reader->size())),
               false, nullptr);
    return nullptr;
  }
  auto driver = std::make_shared<Driver>(reader, kSourceSectorSize);
  const std::string type = descriptionValue(description, "type");
  Attributes& properties = driver->properties();
  properties.set("ID", descriptionValue(description, "id"));
  properties.set("DESCRIPTION", descriptionLabel(description, kLabelWithId | kLabelTranslate));
  properties.set("DESCRIPTION_BIN", descriptionLabel(description, kLabelWithId));
  properties.set("ID_PATH", treePath);
  // A disk has partition tables to rebuild. An image file or a virtual driver
  // may hold a whole disk as well: it is treated as one when it does, exactly
  // as tvx treats the same image, so both find the same file systems.
  const bool floppy = type == "floppy" || ((type == "file" || type == "partition") && imageIsFloppy(*driver));
  const bool wholeDisk = type == "drive" || (type != "partition" && type != "floppy" && imageHoldsWholeDisk(*driver));
  properties.setBool("USES_PARTITION_TABLES", wholeDisk);
  properties.setBool("IS_FLOPPY", floppy);
  properties.set("OPTIONS", description);
  return driver;
}

}  // namespace gtk
