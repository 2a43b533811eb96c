/*
 * Tests for the command-line terminal: how its yes/no questions are answered, how an interrupt
 * request reaches a running engine, and progress counting. In-memory FILE streams stand in for
 * standard input and output, so each case feeds fixed input text and reads back what was printed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cli/Terminal.h"

namespace {

// A FILE over a fixed input text, and one collecting the output.
struct Streams {
  // fmemopen is given a size of at least 1, because a zero-size buffer can be refused. For empty
  // input, the one byte of the string's terminator is consumed at once, so the first read sees end
  // of input.
  explicit Streams(const std::string& input) : text(input) {
    in = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
    if (text.empty()) std::fgetc(in);  // an empty terminal: end of input at once
    out = open_memstream(&outBuffer, &outSize);
  }
  ~Streams() {
    std::fclose(in);
    std::fclose(out);
    free(outBuffer);
  }
  std::string output() {
    // The output buffer and size are up to date only after a flush.
    std::fflush(out);
    return std::string(outBuffer, outSize);
  }
  std::string text;
  FILE* in;
  FILE* out;
  char* outBuffer = nullptr;
  size_t outSize = 0;
};

// Returns the value of the terminal's message call: 0 for Yes, kMessageNotYes, or kMessageChecked
// when the check box text was taken.
int ask(const cli::TerminalOptions& options, const std::string& input, bool defaultNo, const char* check) {
  Streams s(input);
  cli::TerminalInterface terminal(options, s.in, s.out);
  return terminal.message(true, "Cannot read sector 7. Continue?", defaultNo, check);
}

}  // namespace

TEST(TerminalInterface, AnswersQuestionsLikeTheDialogWould) {
  cli::TerminalOptions interactive;
  interactive.interactive = true;
  cli::TerminalOptions batch;
  cli::TerminalOptions yes;
  yes.yes = true;
  struct Case {
    cli::TerminalOptions options;
    std::string input;
    bool defaultNo;
    const char* check;
    int expected;
  };
  // Answer "a" chooses the check box only when check text is given. Batch mode reads no input and
  // takes the default button; the yes option takes Yes, or the check box when one is offered.
  const Case cases[] = {
      {interactive, "y\n", true, nullptr, 0},
      {interactive, "n\n", false, nullptr, kMessageNotYes},
      {interactive, "\n", true, nullptr, kMessageNotYes},  // Enter takes the default button
      {interactive, "\n", false, nullptr, 0},
      {interactive, "maybe\nyes\n", true, nullptr, 0},       // asked again until it is an answer
      {interactive, "a\n", false, "Yes To _All", kMessageChecked},
      {interactive, "", false, nullptr, 0},                   // end of input: the default
      {batch, "", true, nullptr, kMessageNotYes},             // no terminal: the default button
      {batch, "", false, nullptr, 0},
      {yes, "", true, nullptr, 0},                            // --yes answers Yes
      {yes, "", true, "Yes To _All", kMessageChecked},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask(c.options, c.input, c.defaultNo, c.check), c.expected) << "input '" << c.input << "'";
  }
}

TEST(TerminalInterface, InterruptFlagBecomesInterruptedExceptionAtCheck) {
  cli::TerminalOptions options;
  options.quiet = true;
  Streams s("");
  cli::TerminalInterface terminal(options, s.in, s.out);
  auto progress = terminal.createTerminalProgress("Scanning");
  UsesInterfaceCallback engine;
  engine.setInterfaceCallback(progress.get());
  // The interrupt flag is set through free functions, so it is cleared before the test and again
  // after it, to keep other tests from seeing it.
  cli::clearInterrupt();
  EXPECT_NO_THROW(engine.check());
  cli::requestInterrupt();
  EXPECT_THROW(engine.check(), InterruptedException);
  EXPECT_THROW(engine.check(), InterruptedException);  // stays cancelled
  cli::clearInterrupt();
  EXPECT_EQ(s.output(), "");  // quiet: nothing shown
}

TEST(TerminalProgress, AddsAdvancesAndShowsDoneOfTotal) {
  cli::TerminalOptions options;
  Streams s("");
  cli::TerminalProgress progress("Recovering", options, s.out);
  progress.setTotal(4096, 1);
  progress.setValue(0, 0);
  // A first argument of 1 adds the second to the position, and 0 sets it. Three adds of 512 give
  // 1536, and 1536 of 4096 is 37.5%, shown as 37%.
  for (int i = 0; i < 3; ++i) progress.setValue(1, 512);
  EXPECT_EQ(progress.position(), 1536u);
  std::string line = progress.statusLine();
  EXPECT_NE(line.find("Recovering 37%"), std::string::npos) << line;
  EXPECT_NE(line.find("1.536 of 4.096KB"), std::string::npos) << line;
  progress.setValue(0, 100);
  EXPECT_EQ(progress.position(), 100u);
}

TEST(Terminal, StripsMnemonics) {
  // A single underscore is removed and a doubled one leaves one underscore.
  EXPECT_EQ(cli::stripMnemonic("Yes To _All"), "Yes To All");
  EXPECT_EQ(cli::stripMnemonic("_Don't ask me again"), "Don't ask me again");
  EXPECT_EQ(cli::stripMnemonic("a__b"), "a_b");
}
