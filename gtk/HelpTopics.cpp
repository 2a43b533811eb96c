/*
 * Pure string functions behind Help.cpp: parseHelpIds runs once on the configured text, then each
 * request calls helpPage and helpAddress in that order.
 */
#include "gtk/HelpTopics.h"

#include <glib.h>

#include "main/Config.h"
#include "main/DebugLog.h"
#include "main/Text.h"

namespace gtk {

HelpMap parseHelpIds(const std::string& value) {
  HelpMap map;
  for (const std::string& item : splitList(value, ",")) {
    const std::vector<std::string> parts = splitList(item, ":");
    if (parts.size() != 2) {
      DebugLog() << "HelpBrowser(53): " << item << "\n";
      continue;
    }
    // operator[] assigns, so when an id appears twice the later item wins.
    map[trim(parts[0], " \t")] = trim(parts[1], " \t");
  }
  return map;
}

bool helpPage(const HelpMap& map, const std::string& topic, HelpPage& page) {
  auto found = map.find(topic);
  if (found == map.end()) {
    DebugLog() << "HelpBrowser(64): " << topic << "\n";
    found = map.find("index");
    if (found == map.end()) {
      DebugLog() << "HelpBrowser(66)" << "\n";
      return false;
    }
  }
  const std::string& target = found->second;
  // "recover: Recover.html#tags" gives file "Recover.html" and anchor "#tags"; with no '#',
  // substr(0, npos) keeps the whole value and the anchor stays empty.
  const size_t hash = target.find('#');
  page.file = target.substr(0, hash);
  page.anchor = hash == std::string::npos ? std::string() : target.substr(hash);
  return true;
}

std::string helpAddress(const std::string& absolutePath, const std::string& anchor) {
  gchar* uri = g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr);
  std::string address = uri ? uri : "file://" + absolutePath;
  g_free(uri);
  return address + anchor;
}

}  // namespace gtk
