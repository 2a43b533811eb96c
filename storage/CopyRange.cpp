/*
 * Copies a byte range from a reader to a writer in 32768-byte pieces under a progress window,
 * asking the user about failed reads and writes. A No answer makes askOffsetSize throw
 * InterruptedException, which copyRange catches and turns into false. Ticking Yes To All stops
 * further questions of that kind.
 */
#include "storage/CopyRange.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace {
constexpr uint64_t kCopyPiece = 32768;
}

bool askOffsetSize(FrTreeInterface& parent, const std::string& message, uint64_t offset, uint64_t size) {
  std::string text = formatText(_("%1\n(offset: %2, size: %3)\n\nDo you want to continue?"), message,
                                std::to_string(offset), std::to_string(size));
  int answer = parent.message(true, text, false, _("Yes To _All"));
  // Throwing lets the copy loop stop from inside the question without checking a return value.
  if (answer & kMessageNotYes) throw InterruptedException();
  return (answer & kMessageChecked) != 0;
}

bool copyRange(FrTreeInterface& parent, const std::string& text, uint64_t length, dt::Reader& reader,
               uint64_t sourceOffset, dt::Writer& writer, uint64_t destinationOffset) {
  std::shared_ptr<ProgressBoxIC> progress = parent.createProgress(text);
  try {
    if (progress) progress->setText(kProgressMain, text);
    bool skipReadQuestions = false;
    bool skipWriteQuestions = false;
    std::vector<uint8_t> buffer(kCopyPiece);
    uint64_t done = 0;
    while (done < length) {
      if (progress) {
        progress->setValue(kValuePosition, done);
        progress->check();
      }
      // The last piece is shorter: copying 70000 bytes takes pieces of 32768, 32768 and 4464
      // bytes.
      uint64_t n = std::min(kCopyPiece, length - done);
      if (!reader.read(sourceOffset, buffer.data(), n)) {
        // Once Yes To All is ticked for reads, later read failures are zeroed without asking.
        if (!skipReadQuestions) skipReadQuestions = askOffsetSize(parent, _("Reading failed."), sourceOffset, n);
        // Zeros, not the unreadable text: the copy may be an image written back to a disk.
        std::memset(buffer.data(), 0, n);
      }
      if (!writer.write(destinationOffset, buffer.data(), n)) {
        // A failed write is not retried, and the loop moves on to the next piece.
        if (!skipWriteQuestions)
          skipWriteQuestions = askOffsetSize(parent, _("Writing failed."), destinationOffset, n);
      }
      sourceOffset += n;
      destinationOffset += n;
      done += n;
    }
  } catch (const InterruptedException&) {
    DebugLog() << "CopyRange(49): " << sourceOffset << "\n";
    return false;
  }
  // The progress window is released before the final Complete message is shown.
  progress.reset();
  parent.message(false, _("Complete"), false, nullptr);
  return true;
}
