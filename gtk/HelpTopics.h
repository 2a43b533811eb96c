#pragma once
// The help topics: the configuration's "Help IDs" read into a map from topic
// to page, and the address a topic opens in the browser.
#include <map>
#include <string>

namespace gtk {

using HelpMap = std::map<std::string, std::string>;

// "id: file[#anchor], …": each item with exactly one ":" gives a topic, both
// sides trimmed; any other item is logged ("HelpBrowser(53): ") and skipped.
HelpMap parseHelpIds(const std::string& value);

struct HelpPage {
  std::string file;    // a name in the language directory
  std::string anchor;  // with its "#", or empty
};

// The page of a topic; a topic not in the map falls back to "index"
// ("HelpBrowser(64): " topic); false when that is missing too ("HelpBrowser(66)").
bool helpPage(const HelpMap& map, const std::string& topic, HelpPage& page);

// The address the browser is given: "file://" + the absolute path, with the
// characters a URI cannot hold escaped, + the anchor.
std::string helpAddress(const std::string& absolutePath, const std::string& anchor);

}  // namespace gtk
