// What both front ends say about a recovery result.
#include <gtest/gtest.h>

#include "session/RecoverWords.h"
#include "support/RecoverWordCases.h"

namespace {

// Setup results are checked first, then problem results; a mismatch prints the case's path and
// setup number, or the problem case's name.
TEST(RecoverWords, EachResultHasItsSentence) {
  for (const recoverwords::SetupCase& c : recoverwords::setupCases())
    EXPECT_EQ(session::recoverSetupText(recoverwords::setupResult(c)), c.text) << c.path << " " << int(c.setup);
  for (const recoverwords::ProblemsCase& c : recoverwords::problemsCases())
    EXPECT_EQ(session::recoverProblemsText(recoverwords::problemsResult(c)), c.text) << c.name;
}

}  // namespace
