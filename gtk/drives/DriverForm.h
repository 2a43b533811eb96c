#pragma once
// The driver editor's fields and what it makes of them, without a window:
// the types it offers, the id a new driver is given, the checks of the
// fields, the fields a description line fills, and the line OK builds.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/RaidLayout.h"

namespace gtk {

struct DriverType {
  const char* type;   // "range", "jbod", "raid0", "raid5"
  const char* label;  // untranslated
  bool rangeFields;   // Offset and Size apply
  bool blockSize;     // Block Size applies
  bool memberWindow;  // Member Offset and Member Size apply
  bool layout;        // Layout and missing members apply
};
const std::array<DriverType, 4>& driverTypes();
// The index in driverTypes() of a description's type; 0 when it has none of them.
size_t driverTypeIndex(const std::string& description);

// The editor's Layout choices, in the order of kRaidLayouts (untranslated).
const char* raidLayoutLabel(RaidLayout layout);

// "driver" and the first number from 1 to 99 that no listed description has as
// its id; empty when all are taken.
std::string newDriverId(const std::vector<std::string>& descriptions);

struct DriverForm {
  std::string id;
  size_t typeIndex = 0;
  std::string components;
  // The spin buttons' texts, read as whole bytes.
  std::string offset;
  std::string size;
  std::string blockSize;
  std::string memberOffset;
  std::string memberSize;
  size_t layoutIndex = 0;  // into kRaidLayouts; left-asymmetric when the line has none
};

enum DriverField : int {
  kFieldId,
  kFieldComponents,
  kFieldOffset,
  kFieldSize,
  kFieldBlockSize,
  kFieldMemberOffset,
  kFieldMemberSize,
};

// The fields a stored description fills; an empty description gives an empty
// form (the id is the caller's to propose).
DriverForm driverFormOf(const std::string& description);

struct DriverFormError {
  DriverField field = kFieldId;
  std::string message;  // translated; empty when the form is fine
};

// What the form cannot be, before anything is opened. originalId: the id of
// the driver being edited (empty for a new one); an edit may keep its id, a
// new id must not be another driver's. What only opening can tell (missing
// components, component counts, sizes) is left to the build and its messages.
DriverFormError checkDriverForm(const DriverForm& form, const std::vector<std::string>& virtualDrivers,
                                const std::string& originalId);

// "id=…|type=…|components=…|rangeOffset=…|rangeSize=…|blockSize=…", then
// "|memberOffset=…|memberSize=…" for the types they apply to and "|layout=…"
// for RAID5; call it on a form that passed the check (numbers that do not read
// count as 0).
std::string driverDescription(const DriverForm& form);

// virtualDrivers with `description` in place of the entry that has its id,
// or appended when none has: the list as it will be after OK, so a build sees
// the driver as edited (and a driver that names itself fails as it will).
std::vector<std::string> driversWith(const std::vector<std::string>& virtualDrivers, const std::string& description);

}  // namespace gtk
