// tvx save-raw SOURCE FILE [--offset B] [--size B] and
// tvx restore-raw FILE TARGET [--offset B] [--size B]: the drives panel's
// Save and Restore Raw Data. Where the panel's offset-and-size dialog would
// correct a range and ask again, the command says what fits and writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Destination.h"
#include "cli/Options.h"
#include "cli/Source.h"
#include "storage/TestFaults.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/CopyRange.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/PathDescription.h"
#include "storage/linux/ReaderDevice.h"
#include "storage/linux/SourceGuard.h"

namespace cli {

namespace {

// Writes the message to stderr after "tvx: " and returns kExitFailure, so a caller can `return
// fail(...)`.
int fail(const std::string& text) {
  std::fprintf(stderr, "tvx: %s\n", text.c_str());
  return kExitFailure;
}

// Counts what copyRange passed over, so that a copy with holes does not end
// looking like a clean one.
class CountingReader : public dt::Reader {
 public:
  // Takes the inner reader's size so copyRange sees the same extent; a failed read counts its
  // whole requested length, not just the bad part.
  explicit CountingReader(dt::Reader& inner) : inner_(inner) { setSize(inner.size()); }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    if (inner_.read(offset, buffer, length)) return true;
    failedBytes += length;
    return false;
  }
  // Total length of failed reads; a non-zero value makes copyResult report it and return
  // kExitCancelled.
  uint64_t failedBytes = 0;

 private:
  dt::Reader& inner_;
};

// Counts failed writes the same way the reader does; sync is passed through and not counted.
class CountingWriter : public dt::Writer {
 public:
  explicit CountingWriter(dt::Writer& inner) : inner_(inner) {}
  bool write(uint64_t offset, const void* data, uint64_t length) override {
    if (inner_.write(offset, data, length)) return true;
    failedBytes += length;
    return false;
  }
  bool sync() override { return inner_.sync(); }
  uint64_t failedBytes = 0;

 private:
  dt::Writer& inner_;
};

// The terminal, with the copy's length told to the progress line it opens.
class RangeInterface : public FrTreeInterface {
 public:
  RangeInterface(TerminalInterface& terminal, uint64_t total) : terminal_(terminal), total_(total) {}
  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override {
    return terminal_.message(question, text, defaultNo, checkText);
  }
  // Each progress line it opens gets the copy's byte count as its total, so the line measures this
  // range and not the whole source.
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override {
    auto progress = terminal_.createTerminalProgress(title);
    progress->setTotal(total_, 1);
    return progress;
  }

 private:
  TerminalInterface& terminal_;
  uint64_t total_;
};

struct Range {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The range the options ask for within limit bytes of `what`; empty error when it fits.
Range askedRange(const RawOptions& options, uint64_t limit, uint64_t defaultSize, const std::string& what,
                 std::string& error) {
  // The offset is checked before `limit - offset` is ever computed, so that subtraction cannot
  // wrap.
  const uint64_t offset = options.offset.value_or(0);
  const bool sizeGiven = options.size.has_value();
  uint64_t size = options.size.value_or(0);
  if (offset >= limit) {
    error = formatText(_("--offset %1 is past the end of %2 (%3 bytes)."), std::to_string(offset), what,
                       std::to_string(limit));
    return {};
  }
  // A defaultSize of UINT64_MAX means "to the end"; with limit 1000, offset 200 and no --size this
  // gives 800.
  if (!sizeGiven) size = defaultSize == UINT64_MAX ? limit - offset : defaultSize;
  if (size == 0) {
    error = _("There is nothing to copy: the size is 0.");
    return {};
  }
  // Compared against the room left rather than offset + size, so a huge --size cannot overflow;
  // with limit 1000 and offset 200, --size 900 fails with "at most 800 bytes fit".
  if (size > limit - offset) {
    error = formatText(_("%1 bytes from offset %2 run past the end of %3 (%4 bytes); at most %5 bytes fit."),
                       std::to_string(size), std::to_string(offset), what, std::to_string(limit),
                       std::to_string(limit - offset));
    return {};
  }
  return Range{offset, size};
}

// The end of a copy as the exit status says it.
int copyResult(bool ran, const CountingReader& reader, CountingWriter& writer) {
  // A copy that did not run counts as cancelled; a failed sync fails outright; read and write
  // losses are each reported, and either one turns the result into kExitCancelled.
  if (!ran) return kExitCancelled;
  if (!writer.sync()) return fail(_("Writing failed."));
  int status = kExitOk;
  if (reader.failedBytes) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("%1 bytes could not be read and were written as zero bytes."),
                            std::to_string(reader.failedBytes))
                     .c_str());
    status = kExitCancelled;
  }
  if (writer.failedBytes) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("%1 bytes could not be written."), std::to_string(writer.failedBytes)).c_str());
    status = kExitCancelled;
  }
  return status;
}

bool asked(TerminalInterface& terminal, const std::string& question) {
  // The question defaults to No, and any answer carrying the kMessageNotYes bit counts as a
  // refusal.
  return (terminal.message(true, question, true, nullptr) & kMessageNotYes) == 0;
}

}  // namespace

// Order matters: the source and the range are checked and the write refusal is consulted before
// the file is touched, so a bad request leaves an existing file as it was.
int runSaveRaw(Context& context) {
  const RawOptions options = rawOptions(context.line);
  const std::string& sourceArg = options.from;
  const std::string& file = options.to;
  std::string error;
  std::shared_ptr<Driver> source = openSource(sourceArg, context, error);
  if (!source) return kExitFailure;
  source = withTestFaults(source, error);
  if (!source) return fail(error);
  dt::Reader& reader = *source->reader();

  // The limit is the whole source, and the default size runs from --offset to its end.
  const Range range = askedRange(options, reader.size(), UINT64_MAX, sourceArg, error);
  if (!error.empty()) return fail(error);
  const std::string refusal =
      writeRefusal(file, sourcePaths(sourceArg, context.line.global.drivers), systemSourceRoots());
  if (!refusal.empty()) return fail(refusal);
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    // A device or a folder is no image file; restore-raw and clone write devices.
    if (!S_ISREG(info.st_mode)) return fail(formatText(_("%1 is not a regular file."), file));
    if (!asked(*context.terminal, formatText(_("%1 already exists.\n\nDo you want to replace it?"), file)))
      return kExitCancelled;
  }
  // The file is created or truncated before it is opened as a Destination, so a replaced image
  // keeps no bytes of the old one past the new copy's end.
  const int truncated = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (truncated < 0) return fail(formatText(_("Cannot initialize %1"), file) + "\n(" + std::strerror(errno) + ")");
  ::close(truncated);
  dt::WriterPtr writer = openDestination("type=file|id=" + file, error);
  if (!writer) return fail(error);

  CountingReader counted(reader);
  CountingWriter countedWriter(*writer);
  RangeInterface window(*context.terminal, range.size);
  // Reads start at range.offset in the source and writes start at 0 in the file.
  const bool ran = copyRange(window, _("Save Raw Data"), range.size, counted, range.offset, countedWriter, 0);
  return copyResult(ran, counted, countedWriter);
}

// The image must exist and must not be a folder, and the target must already exist; nothing is
// created here.
int runRestoreRaw(Context& context) {
  const RawOptions options = rawOptions(context.line);
  const std::string& file = options.from;
  const std::string& target = options.to;
  std::string error;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return fail(file + ": " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return fail(file + ": " + std::strerror(EISDIR));
  dt::ReaderPtr image = buildReader({}, "type=file|id=" + file, context.terminal);
  if (!image) return kExitFailure;
  if (::stat(target.c_str(), &info) != 0) return fail(target + ": " + std::strerror(errno));
  const std::string refusal = writeRefusal(target, {file}, systemSourceRoots());
  if (!refusal.empty()) return fail(refusal);

  const std::string description = describePath(target);
  if (description.empty()) return fail(formatText(_("%1: a Destination name cannot contain \"|\""), target));
  dt::WriterPtr writer = openDestination(description, error);
  if (!writer) return fail(error);
  // The limit comes from the description's size field, but a device's own size and sector size
  // take its place when the writer is a ReaderDevice.
  uint64_t limit = descriptionNumber(description, "size");
  uint64_t sectorSize = 1;
  if (auto* device = dynamic_cast<dt::ReaderDevice*>(writer.get())) {
    limit = device->size();
    sectorSize = device->sectorSize();
  }
  // The default size is the whole image; with a 4096-byte image, a limit of 10000 and --offset
  // 8192, only 1808 bytes fit and the range is refused.
  const Range range = askedRange(options, limit, image->size(), target, error);
  if (!error.empty()) return fail(error);
  // Past the file's end there is nothing to restore: the copy would write zeros over the Target.
  if (range.size > image->size())
    return fail(formatText(_("%1 holds only %2 bytes: --size %3 asks for more than it has."), file,
                           std::to_string(image->size()), std::to_string(range.size)));
  // A device takes whole sectors only; a cut piece would fail on every try.
  if (range.offset % sectorSize || range.size % sectorSize)
    return fail(formatText(_("%1 is written in whole sectors of %2 bytes: --offset and --size must be multiples of it."),
                           target, std::to_string(sectorSize)));
  const std::string warning = plainText(
      _("<span color=\"red\">Warning:</span> Data on this drive will be lost!\n\nAre you sure you want to continue?"));
  // The overwrite warning is asked only after every range check has passed, so a refused range
  // never prompts.
  if (!asked(*context.terminal, warning)) return kExitCancelled;

  CountingReader counted(*image);
  CountingWriter countedWriter(*writer);
  RangeInterface window(*context.terminal, range.size);
  // Reads start at 0 in the image and writes start at range.offset in the target.
  const bool ran =
      copyRange(window, _("Restore Raw Data"), range.size, counted, 0, countedWriter, range.offset);
  return copyResult(ran, counted, countedWriter);
}

}  // namespace cli
