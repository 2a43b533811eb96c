// tvx sources [ID]: the Sources as the drives panel lists them, or the
// children of one of them.
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Source.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/DrivesVFS.h"
#include "storage/linux/SourceGuard.h"

namespace cli {

namespace {

// The virtual drivers follow the devices, each opened once as the driver editor
// does, so a line that cannot be read is reported here and not at the first scan.
bool appendDrivers(const std::vector<std::string>& drivers, FrTreeInterface* window,
                   std::vector<std::string>& lines) {
  bool allOpened = true;
  for (const std::string& line : drivers) {
    dt::ReaderPtr reader = buildReader(drivers, line, window);
    if (!reader) {
      allOpened = false;
      continue;
    }
    lines.push_back(listedDriverLine(line, reader->size()));
  }
  return allOpened;
}

// The fields in line order; a repeated key keeps its first value, the one every lookup finds.
std::vector<std::pair<std::string, std::string>> decodeFields(const std::string& line) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const std::string& field : splitList(line, "|")) {
    if (field.empty()) continue;
    const size_t eq = field.find('=');
    std::string key = field.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : field.substr(eq + 1);
    bool seen = false;
    for (const auto& known : fields) seen = seen || known.first == key;
    if (!seen) fields.emplace_back(std::move(key), std::move(value));
  }
  return fields;
}

void printText(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    std::printf("%s\t%s\n", descriptionLabel(line, kLabelWithId | kLabelTranslate).c_str(), line.c_str());
}

void printJson(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) {
    out += i ? ",\n  {" : "\n  {";
    out += "\"label\": " + jsonString(descriptionLabel(lines[i], kLabelWithId | kLabelTranslate));
    out += ", \"description\": " + jsonString(lines[i]) + ", \"fields\": {";
    bool first = true;
    for (const auto& [key, value] : decodeFields(lines[i])) {
      out += (first ? "" : ", ") + jsonString(key) + ": " + jsonString(value);
      first = false;
    }
    out += "}}";
  }
  out += lines.empty() ? "]\n" : "\n]\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int runSources(Context& context) {
  const std::vector<std::string>& drivers = context.line.global.drivers;
  const std::string parent = context.line.positional.empty() ? std::string() : context.line.positional[0];
  std::vector<std::string> lines;
  // A virtual driver has no children in the drives panel.
  if (parent.empty() || !isDriverId(parent, drivers)) {
    // A name that is nothing at all has no children either, but saying
    // nothing would read as "nothing is on it".
    struct stat info;
    if (!parent.empty() && ::stat(parent.c_str(), &info) != 0) {
      const int error = errno;
      std::fprintf(stderr, "%s: %s.\n", formatText(_("Cannot list %1"), parent).c_str(), std::strerror(error));
      return kExitFailure;
    }
    if (!listSources(parent, systemSourceRoots(), programConfig(), lines)) {
      std::fprintf(stderr, "%s\n",
                   formatText(parent.empty() ? _("Cannot list the Sources") : _("Cannot list %1"), parent).c_str());
      return kExitFailure;
    }
  }
  if (parent.empty() && !appendDrivers(drivers, context.terminal, lines)) return kExitFailure;
  if (context.line.global.format == "json")
    printJson(lines);
  else
    printText(lines);
  return kExitOk;
}

}  // namespace cli
