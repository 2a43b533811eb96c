/*
 * Splits a range into chunks of the listener's chunkSectors and reads each straight into the
 * listener's buffer, handing it on through process. A chunk that fails is given up whole in block
 * mode, or otherwise re-read one sector at a time. Either way each failure goes through
 * reportError, is filled with the unreadable fill, is delivered by process and is then named by
 * unreadable. Before every read the position is published and check() is called, so a Cancel takes
 * effect between reads.
 */
#include "storage/PromptingReader.h"

#include <algorithm>
#include <stdexcept>

#include "main/Errors.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/UnreadableFill.h"

Reader::Reader(const Driver& driver, Listener& listener, FrTreeInterface* userInterface, std::string warningText,
               ReadErrorMode readErrorMode)
    : driver_(driver),
      listener_(listener),
      userInterface_(userInterface),
      warningText_(std::move(warningText)),
      readErrorMode_(readErrorMode) {}

void Reader::readRange(uint64_t lba, uint64_t count) {
  // A zero chunk would never advance.
  if (count && listener_.chunkSectors == 0) throw InternalError("Reader(27)");
  while (count > 0) {
    // With chunkSectors 256, lba 1000 and count 600, the chunks are 1000+256, 1256+256 and
    // 1512+88.
    uint64_t n = std::min(listener_.chunkSectors, count);
    readChunk(lba, n);
    lba += n;
    count -= n;
  }
}

void Reader::readChunk(uint64_t lba, uint64_t n) {
  setValue(kValuePosition, lba);
  check();
  uint8_t* buffer = listener_.buffer();
  // The listener says how much room it has; a chunk that does not fit is a
  // fault of the caller, never a reason to write past its buffer.
  if (n > listener_.capacity() / kSectorSize) throw InternalError("Reader(39)");
  if (driver_.readSectors(lba, n, buffer)) {
    listener_.process(lba, n);
    return;
  }
  // One error line and one question cover the whole chunk, and all n sectors are marked unreadable
  // even if some of them could have been read.
  if (readErrorMode_ == kReadErrorBlock) {
    reportError(lba, n);
    fillUnreadableSectors(buffer, n, kSectorSize);
    listener_.process(lba, n);
    listener_.unreadable(lba, n);
    return;
  }
  for (uint64_t s = lba; s < lba + n; ++s) {
    setValue(kValuePosition, s);
    check();
    // The listener may move its buffer after each delivery (a sliding window).
    uint8_t* sector = listener_.buffer();
    if (listener_.capacity() < kSectorSize) throw InternalError("Reader(52)");
    const bool failed = !driver_.readSectors(s, 1, sector);
    if (failed) {
      reportError(s, 1);
      fillUnreadableSectors(sector, 1, kSectorSize);
    }
    // process runs before unreadable, so the listener already holds the filled sector when it is
    // told the sector could not be read.
    listener_.process(s, 1);
    if (failed) listener_.unreadable(s, 1);
  }
}

std::string readErrorLine(uint64_t lba, uint64_t count) {
  return formatText(_("Read Error at LBA %1"), std::to_string(lba)) + " (" +
         formatText(ngettext_tvx("%1 sector", "%1 sectors", static_cast<unsigned long>(count)),
                    std::to_string(count)) +
         ").";
}

void Reader::reportError(uint64_t lba, uint64_t count) {
  const std::string line = readErrorLine(lba, count);
  setText(kProgressMain, line);
  check();
  // Without an interface, or after Yes To All, only the progress line records the failure.
  if (yesToAll_ || !userInterface_) return;
  std::string question = line + "\n\n" + _("Continuing could cause further damage to your Source.");
  if (!warningText_.empty()) question += "\n\n" + warningText_;
  question += std::string("\n\n") + _("Do you want to continue?");
  int answer = userInterface_->message(true, question, false, _("Yes To _All"));
  if (answer & kMessageNotYes) throw InterruptedException();
  if (answer & kMessageChecked) yesToAll_ = true;
}
