/*
 * Converts between a driver's description line of "|"-separated key=value pairs and the DriverForm
 * of text fields the editor shows. It also checks a form before it becomes a line and proposes
 * free ids. driverTypes is the one list that typeIndex counts in. An unknown type in a description
 * becomes entry 0, the range driver. Numbers go through parseByteCount, and any that does not
 * parse is written as 0.
 */
#include "gtk/drives/DriverForm.h"

#include <algorithm>
#include <iterator>

#include "gtk/dialogs/InputChecks.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"

namespace gtk {

namespace {

constexpr unsigned kMaxDefaultNumber = 99;

// Compares the whole id value exactly.
bool idInUse(const std::vector<std::string>& descriptions, const std::string& id) {
  return std::any_of(descriptions.begin(), descriptions.end(),
                     [&](const std::string& line) { return descriptionValue(line, "id") == id; });
}

// A valid count is rewritten in plain decimal; anything else, a negative included, becomes "0".
std::string numberText(const std::string& text) {
  uint64_t value = 0;
  return parseByteCount(text, value) == ByteCount::kValid ? std::to_string(value) : "0";
}

}  // namespace

const std::array<DriverType, 4>& driverTypes() {
  static const std::array<DriverType, 4> types = {{
      {"range", N_("Range Driver"), true, false, false, false},
      {"jbod", N_("JBOD Driver"), false, false, true, false},
      {"raid0", N_("RAID0 Driver"), false, true, true, false},
      {"raid5", N_("RAID5 Driver"), false, true, true, true},
  }};
  return types;
}

size_t driverTypeIndex(const std::string& description) {
  const std::string type = descriptionValue(description, "type");
  for (size_t i = 0; i < driverTypes().size(); ++i)
    if (type == driverTypes()[i].type) return i;
  return 0;
}

// The labels are only marked for translation, so the caller translates them. A value outside the
// enum gives an empty label.
const char* raidLayoutLabel(RaidLayout layout) {
  switch (layout) {
    case RaidLayout::LeftAsymmetric: return N_("Left asymmetric");
    case RaidLayout::LeftSymmetric: return N_("Left symmetric");
    case RaidLayout::RightAsymmetric: return N_("Right asymmetric");
    case RaidLayout::RightSymmetric: return N_("Right symmetric");
  }
  return "";
}

// Tries driver1 to driver99 and returns the first unused one. When all are taken it returns empty,
// which checkDriverForm refuses until an id is typed.
std::string newDriverId(const std::vector<std::string>& descriptions) {
  for (unsigned n = 1; n <= kMaxDefaultNumber; ++n) {
    const std::string id = "driver" + std::to_string(n);
    if (!idInUse(descriptions, id)) return id;
  }
  return std::string();
}

DriverForm driverFormOf(const std::string& description) {
  DriverForm form;
  form.id = descriptionValue(description, "id");
  form.typeIndex = driverTypeIndex(description);
  form.components = descriptionValue(description, "components");
  form.offset = std::to_string(descriptionNumber(description, "rangeOffset"));
  form.size = std::to_string(descriptionNumber(description, "rangeSize"));
  form.blockSize = std::to_string(descriptionNumber(description, "blockSize"));
  form.memberOffset = std::to_string(descriptionNumber(description, "memberOffset"));
  form.memberSize = std::to_string(descriptionNumber(description, "memberSize"));
  RaidLayout layout = RaidLayout::LeftAsymmetric;
  // A missing or unreadable layout keeps left asymmetric.
  parseRaidLayout(descriptionValue(description, "layout"), layout);
  for (size_t i = 0; i < std::size(kRaidLayouts); ++i)
    if (kRaidLayouts[i] == layout) form.layoutIndex = i;
  return form;
}

// Checks in order and returns the first failure; an empty message means the form is valid. Id
// errors leave the field unset, which the editor shows at the id. For example, " d1" passes the
// first two checks and fails on the blank.
DriverFormError checkDriverForm(const DriverForm& form, const std::vector<std::string>& virtualDrivers,
                                const std::string& originalId) {
  DriverFormError error;
  const std::string& id = form.id;
  if (trim(id, " \t").empty()) {
    error.message = _("Type an ID for the driver.");
    return error;
  }
  // The id is written into a description line and into other drivers'
  // component lists, whose separators it must not hold.
  if (id.find_first_of("|=,") != std::string::npos) {
    error.message = _("The ID cannot contain \"|\", \"=\" or \",\".");
    return error;
  }
  if (trim(id, " \t") != id) {
    error.message = _("The ID cannot begin or end with a blank.");
    return error;
  }
  // The driver's own id is allowed, so an edited driver keeps it.
  if (id != originalId && idInUse(virtualDrivers, id)) {
    error.message = formatText(_("A driver with the ID %1 exists already."), id);
    return error;
  }
  if (form.components.find('|') != std::string::npos) {
    error.field = kFieldComponents;
    error.message = _("The component IDs cannot contain \"|\".");
    return error;
  }
  // An index past the table takes its last type.
  const DriverType& type = driverTypes()[std::min(form.typeIndex, driverTypes().size() - 1)];
  struct Number {
    bool applies;
    const std::string& text;
    DriverField field;
    const char* name;
  };
  const Number numbers[] = {
      {type.rangeFields, form.offset, kFieldOffset, N_("Offset")},
      {type.rangeFields, form.size, kFieldSize, N_("Size")},
      {type.blockSize, form.blockSize, kFieldBlockSize, N_("Block Size")},
      {type.memberWindow, form.memberOffset, kFieldMemberOffset, N_("Member Offset")},
      {type.memberWindow, form.memberSize, kFieldMemberSize, N_("Member Size")},
  };
  for (const Number& number : numbers) {
    // Fields the type does not use are not checked, whatever they hold; where driverDescription
    // still writes them, bad text becomes 0.
    if (!number.applies) continue;
    uint64_t value = 0;
    const ByteCount kind = parseByteCount(number.text, value);
    if (kind == ByteCount::kValid) continue;
    error.field = number.field;
    // A negative value gets its own sentence; any other bad text gets the general one.
    error.message = formatText(kind == ByteCount::kNegative ? _("%1 cannot be negative.")
                                                            : _("%1 must be a whole number of bytes."),
                               _(number.name));
    return error;
  }
  return error;
}

// Always writes the id, type, components, range and block size. The member window and the layout
// are written only for types that use them, and every number goes through numberText.
std::string driverDescription(const DriverForm& form) {
  const DriverType& type = driverTypes()[std::min(form.typeIndex, driverTypes().size() - 1)];
  std::string line = "id=" + form.id + "|type=" + type.type + "|components=" + form.components +
                     "|rangeOffset=" + numberText(form.offset) + "|rangeSize=" + numberText(form.size) +
                     "|blockSize=" + numberText(form.blockSize);
  // A layout on any other type is refused by the build, and the member window
  // means nothing to a range.
  if (type.memberWindow)
    line += "|memberOffset=" + numberText(form.memberOffset) + "|memberSize=" + numberText(form.memberSize);
  if (type.layout)
    line += std::string("|layout=") +
            raidLayoutName(kRaidLayouts[std::min(form.layoutIndex, std::size(kRaidLayouts) - 1)]);
  return line;
}

// Returns a copy of the list with the line of the same id replaced by description, or with
// description added. For example, a and b with id=b give a and the new b; with id=c they give a, b
// and c.
std::vector<std::string> driversWith(const std::vector<std::string>& virtualDrivers, const std::string& description) {
  std::vector<std::string> drivers = virtualDrivers;
  const std::string id = descriptionValue(description, "id");
  for (std::string& line : drivers) {
    if (descriptionValue(line, "id") == id) {
      line = description;
      return drivers;
    }
  }
  drivers.push_back(description);
  return drivers;
}

}  // namespace gtk
