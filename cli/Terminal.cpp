/*
 * Gives tvx its terminal side. Questions are asked on standard input or answered by their default
 * or by --yes. Progress lines are redrawn in place on a terminal and printed as separate lines
 * otherwise. A SIGINT handler only sets a flag, which TerminalProgress::check turns into
 * InterruptedException, so Ctrl-C stops long work at its next check; clearInterrupt lets a caller
 * go on after consuming one. TerminalInterface hands each progress display its own copy of the
 * options and the output stream.
 */
#include "cli/Terminal.h"

#include <csignal>
#include <cstring>

#include "main/Intl.h"
#include "main/Text.h"

namespace cli {

namespace {
// A volatile sig_atomic_t is what a signal handler may write and ordinary code may then read.
volatile std::sig_atomic_t interruptFlag = 0;

void onInterrupt(int) { interruptFlag = 1; }

// Reads up to the newline or end of input. End of input with nothing read comes back as the single
// character \x04, so the caller can tell it from an empty line, although both take the default.
std::string readAnswerLine(FILE* in) {
  std::string line;
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return std::string("\x04");  // end of input
  return trim(line, " \t\r");
}
}  // namespace

// sa_flags stays zero and no extra signals are blocked while the handler runs; the previous action
// is not kept.
void installInterruptHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return interruptFlag != 0; }
void clearInterrupt() { interruptFlag = 0; }
void requestInterrupt() { interruptFlag = 1; }

// An underscore before another character is dropped, "__" yields one literal underscore, and a
// lone "_" at the end is kept. For example "a__b" gives "a_b" and "_Yes" gives "Yes".
std::string stripMnemonic(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '_' && i + 1 < label.size() && label[i + 1] != '_') continue;
    if (label[i] == '_' && i + 1 < label.size()) ++i;  // "__" is a literal underscore
    out += label[i];
  }
  return out;
}

TerminalProgress::TerminalProgress(const std::string& title, const TerminalOptions& options, FILE* out)
    : title_(title), options_(options), out_(out) {
  // Both clocks start at construction: the rate is measured from here, and the first unforced show
  // waits one full interval.
  start_ = lastShown_ = std::chrono::steady_clock::now();
}

// A final forced line shows the last position, but only if a line was shown before, so a task that
// ends quickly leaves no output; on a terminal the newline ends the redrawn line.
TerminalProgress::~TerminalProgress() {
  if (options_.quiet || !shownOnce_) return;
  show(true);
  if (options_.progressTty) std::fputc('\n', out_);
  std::fflush(out_);
}

void TerminalProgress::setTotal(uint64_t total, uint64_t bytesPerUnit) {
  total_ = total;
  // A unit size of zero is taken as one, so the byte figures follow the position instead of
  // staying at zero.
  bytesPerUnit_ = bytesPerUnit ? bytesPerUnit : 1;
}

void TerminalProgress::check() {
  // The flag is left set, so every later check throws as well until clearInterrupt is called.
  if (interruptRequested()) throw InterruptedException();
  show(false);
}

void TerminalProgress::setText(uint64_t kind, const std::string& text) {
  if (kind == kProgressMain) text_ = text;
  if (kind == kProgressTitle) title_ = text;
}

// kValuePosition sets an absolute position and kValueAdvance adds to it; any other kind is
// ignored.
void TerminalProgress::setValue(uint64_t kind, uint64_t value) {
  if (kind == kValuePosition) position_ = value;
  if (kind == kValueAdvance) position_ += value;
}

std::string TerminalProgress::statusLine() const {
  std::string line = title_;
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  uint64_t doneBytes = position_ * bytesPerUnit_;
  if (total_) {
    // The percent is capped at 100 when the position passes the total. Example: total 1000 sectors
    // of 512 bytes at position 250 gives 25% and 128000 of 512000 bytes.
    uint64_t shown = position_ > total_ ? total_ : position_;
    unsigned percent = static_cast<unsigned>(shown * 100 / total_);
    line += formatText(" %1%%", std::to_string(percent));
    line += "  " + formatProgress(doneBytes, total_ * bytesPerUnit_);
  } else {
    line += "  " + formatSize(doneBytes);
  }
  // Rate and time left wait until half a second has passed and something is done, so the first
  // instant does not give an absurd rate; time left is shown only while the total is not reached.
  if (elapsed > 0.5 && doneBytes) {
    double rate = static_cast<double>(doneBytes) / elapsed;
    line += "  " + formatSize(static_cast<uint64_t>(rate)) + "/s";
    if (total_ && position_ < total_) {
      double left = static_cast<double>((total_ - position_) * bytesPerUnit_) / rate;
      line += "  " + formatDuration(static_cast<uint32_t>(left)) + " " + _("left");
    }
  }
  if (!text_.empty()) line += "  " + text_;
  return line;
}

void TerminalProgress::show(bool force) {
  if (options_.quiet) return;
  auto now = std::chrono::steady_clock::now();
  double since = std::chrono::duration<double>(now - lastShown_).count();
  // A terminal is redrawn at most every 0.2 s; a log or pipe gets a new line only every
  // plainIntervalSeconds, unless the call is forced.
  double interval = options_.progressTty ? 0.2 : options_.plainIntervalSeconds;
  if (!force && since < interval) return;
  lastShown_ = now;
  shownOnce_ = true;
  std::string line = statusLine();
  if (options_.progressTty) {
    // \r goes back to the start of the line and \033[K clears the rest, so a shorter line leaves
    // nothing of a longer one.
    std::fprintf(out_, "\r\033[K%s", line.c_str());
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
}

TerminalInterface::TerminalInterface(const TerminalOptions& options, FILE* in, FILE* out)
    : options_(options), in_(in), out_(out) {}

int TerminalInterface::message(bool question, const std::string& text, bool defaultNo, const char* checkText) {
  // A plain message is printed and returns 0, the same as a yes.
  if (!question) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    return 0;
  }
  std::string yes = stripMnemonic(_("_Yes"));
  std::string no = stripMnemonic(_("_No"));
  std::string check = checkText ? stripMnemonic(checkText) : std::string();
  // --yes answers yes and, when there is a check box, ticks it too.
  if (options_.yes) {
    std::fprintf(out_, "%s\n%s: %s\n", text.c_str(), _("Answer"), yes.c_str());
    return checkText ? kMessageChecked : 0;
  }
  // Without a terminal on standard input, the default is taken and printed, so the output records
  // what was decided.
  if (!options_.interactive) {
    std::fprintf(out_, "%s\n%s: %s\n", text.c_str(), _("Answer"), (defaultNo ? no : yes).c_str());
    return defaultNo ? kMessageNotYes : 0;
  }
  for (;;) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::string choices = defaultNo ? "y/N" : "Y/n";
    if (checkText) choices += "/a (" + check + ")";
    std::fprintf(out_, "[%s] ", choices.c_str());
    std::fflush(out_);
    std::string answer = readAnswerLine(in_);
    // End of input or an empty line takes the default. The first letter decides with y or n, and
    // with a only when there is a check box; any other answer asks again.
    if (answer == "\x04") return defaultNo ? kMessageNotYes : 0;
    if (answer.empty()) return defaultNo ? kMessageNotYes : 0;
    char first = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
    if (first == 'y') return 0;
    if (first == 'n') return kMessageNotYes;
    if (first == 'a' && checkText) return kMessageChecked;
  }
}

std::shared_ptr<ProgressBoxIC> TerminalInterface::createProgress(const std::string& title) {
  return createTerminalProgress(title);
}

std::shared_ptr<TerminalProgress> TerminalInterface::createTerminalProgress(const std::string& title) {
  return std::make_shared<TerminalProgress>(title, options_, out_);
}

}  // namespace cli
