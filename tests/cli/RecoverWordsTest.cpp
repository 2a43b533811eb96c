// What tvx says about a recovery result.
#include <gtest/gtest.h>

#include "cli/RecoverWords.h"
#include "support/RecoverWordCases.h"

namespace {

// Each table case is turned into a result and must produce its exact expected sentence, so any
// change in wording fails here.
TEST(CliRecoverWords, EachResultHasItsSentence) {
  // A failing setup case is reported by its path and its setup value as a number.
  for (const recoverwords::SetupCase& c : recoverwords::setupCases())
    EXPECT_EQ(cli::recoverSetupText(recoverwords::setupResult(c)), c.text) << c.path << " " << int(c.setup);
  // Problem cases are labelled by name on failure.
  for (const recoverwords::ProblemsCase& c : recoverwords::problemsCases())
    EXPECT_EQ(cli::recoverProblemsText(recoverwords::problemsResult(c)), c.text) << c.name;
}

}  // namespace
