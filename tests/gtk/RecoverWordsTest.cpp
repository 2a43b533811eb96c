// What the desktop program says about a recovery result.
#include <gtest/gtest.h>

#include "gtk/browser/RecoverWords.h"
#include "tree/Parser.h"

namespace {

// The closing message counts what came back, not what was ticked.
TEST(GtkRecoverWords, TheClosingMessagesCountWhatTheyName) {
  tree::RecoverResult result;
  result.selected = {5, 5510, 2};
  result.recovered = {3, 4010, 0};
  EXPECT_EQ(gtk::recoverDoneText(result).rfind("You have recovered " + tree::countsText(result.recovered) + ".\n\n", 0),
            0u);
  EXPECT_EQ(gtk::recoverConfirmText(result.selected, "/d/R"),
            "Selected: " + tree::countsText(result.selected) + "\nDestination: /d/R");
}

}  // namespace
