// Which main-window commands may run in which state of the program, and the
// keys that reach them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "gtk/app/MainFrame.h"

namespace {

// Each case gives the four flags of a FrameFacts and the exact set enabledActions must return: the
// always group plus the groups those flags bring. In these rows the third flag adds save-debug,
// the fourth the browser group, and the first two together add select-partition and save-scan.
TEST(MainFrameActions, EnabledInEachStateOfTheProgram) {
  const std::vector<std::string> always = {"win.wizard", "app.preferences", "app.quit", "win.clone",
                                           "win.help",   "app.support",     "app.about"};
  const std::vector<std::string> browser = {"win.recover",          "win.find-file",        "win.find-next-file",
                                            "win.select-by-mask",   "win.filter-by-status", "win.view-file",
                                            "win.information",      "win.list-report",      "win.properties",
                                            "win.address-map"};
  // Builds a set, so a name repeated across groups counts once in the expected result.
  auto with = [&](std::vector<std::vector<std::string>> groups) {
    std::set<std::string> names(always.begin(), always.end());
    for (const auto& group : groups) names.insert(group.begin(), group.end());
    return names;
  };
  struct Case {
    const char* state;
    gtk::FrameFacts facts;
    std::set<std::string> enabled;
  };
  const Case cases[] = {
      {"first start, log to a file", {}, with({})},
      {"first start, log kept in memory", {false, false, true, false}, with({{"win.save-debug"}})},
      {"wizard left after the scan", {true, true, false, false}, with({{"win.select-partition", "win.save-scan"}})},
      {"browser over a scan", {true, true, false, true},
       with({{"win.select-partition", "win.save-scan"}, browser})},
      // A clone of another Source drops the scan; the browser stays.
      {"browser after a clone", {false, false, false, true}, with({browser})},
      {"everything", {true, true, true, true},
       with({{"win.select-partition", "win.save-scan", "win.save-debug"}, browser})},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = gtk::MainFrame::enabledActions(c.facts);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.enabled) << c.state;
    // Comparing sets hides repeats, so the vector's length is checked against the set's too: a
    // name returned twice makes got one longer.
    EXPECT_EQ(got.size(), c.enabled.size()) << c.state << ": an action listed twice";
  }
}

// For every action in the table, its name must start with "win." or "app.". For every action with
// a key string, the string must parse to a nonzero key, and no two actions may share a key with
// the same modifiers.
TEST(MainFrameActions, KeysParseAndReachOneCommandEach) {
  std::set<std::pair<guint, GdkModifierType>> seen;
  size_t withKeys = 0;
  for (const auto& [action, keys] : gtk::MainFrame::actionKeys()) {
    EXPECT_TRUE(action.rfind("win.", 0) == 0 || action.rfind("app.", 0) == 0) << action;
    if (keys.empty()) continue;
    ++withKeys;
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accelerator_parse(keys.c_str(), &key, &modifiers);
    EXPECT_NE(key, 0u) << action << " " << keys;
    // The key is lowered before it is stored, so for example an upper and a lower F with the same
    // modifiers count as the same key.
    EXPECT_TRUE(seen.insert({gdk_keyval_to_lower(key), modifiers}).second) << action << " shares " << keys;
    // Alt with a letter of the menu bar would open that menu instead.
    if (modifiers == GDK_MOD1_MASK) {
      EXPECT_EQ(std::string("fotrh").find(char(gdk_keyval_to_lower(key))), std::string::npos) << action;
    }
  }
  // Without at least one action that has keys, every check above would pass on nothing.
  EXPECT_GT(withKeys, 0u);
}

}  // namespace
