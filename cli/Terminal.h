#pragma once
// The terminal side of the progress and question contract for tvx: progress on
// standard error, questions on the terminal (or answered by their default or
// --yes), Ctrl-C turned into InterruptedException at the next check().
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "main/InterfaceCallback.h"

namespace cli {

// Installs the SIGINT handler; the handler only sets a flag that check() reads.
void installInterruptHandler();
bool interruptRequested();
void clearInterrupt();
// What the handler does, for tests: set the flag as a Ctrl-C would.
void requestInterrupt();

struct TerminalOptions {
  bool quiet = false;
  bool yes = false;
  bool interactive = false;   // questions are asked on the terminal (stdin is one)
  bool progressTty = false;   // standard error is a terminal: a redrawn bar
  double plainIntervalSeconds = 5.0;
};

// One progress display. The position arrives through setValue(0/1, …) in the
// unit chosen with setTotal (bytes, or sectors for a scan).
class TerminalProgress : public ProgressBoxIC {
 public:
  TerminalProgress(const std::string& title, const TerminalOptions& options, FILE* out = stderr);
  ~TerminalProgress() override;

  void setTotal(uint64_t total, uint64_t bytesPerUnit);
  void check() override;
  void setText(uint64_t kind, const std::string& text) override;
  void setValue(uint64_t kind, uint64_t value) override;

  uint64_t position() const { return position_; }
  // The line that would be shown now (no terminal control characters).
  std::string statusLine() const;

 private:
  void show(bool force);

  std::string title_;
  std::string text_;
  TerminalOptions options_;
  FILE* out_;
  uint64_t total_ = 0;
  uint64_t bytesPerUnit_ = 1;
  uint64_t position_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
  bool shownOnce_ = false;
};

class TerminalInterface : public FrTreeInterface {
 public:
  explicit TerminalInterface(const TerminalOptions& options, FILE* in = stdin, FILE* out = stderr);

  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override;
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override;
  std::shared_ptr<TerminalProgress> createTerminalProgress(const std::string& title);

  const TerminalOptions& options() const { return options_; }

 private:
  TerminalOptions options_;
  FILE* in_;
  FILE* out_;
};

// A mnemonic label without its "_" markers ("Yes To _All" -> "Yes To All").
std::string stripMnemonic(const std::string& label);

}  // namespace cli
