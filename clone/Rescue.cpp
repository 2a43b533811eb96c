#include "clone/Rescue.h"

#include <algorithm>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "storage/UnreadableFill.h"

using namespace rescue;

namespace {
// The block state each pass works on, in pass order.
constexpr char kPassStatus[] = {kNonTried, kNonTried, kNonTrimmed, kNonScraped};
}  // namespace

Rescue::Rescue(const Driver& source, dt::Writer& writer, Reader& prompts, FrTreeInterface& ui,
               const CloneArea& area, MapState& state, std::string mapPath, MapHeader header,
               RescueSettings settings)
    : source_(source),
      writer_(writer),
      prompts_(prompts),
      ui_(ui),
      area_(area),
      end_(area.srcStart + area.remaining),
      state_(state),
      mapPath_(std::move(mapPath)),
      header_(std::move(header)),
      settings_(settings),
      buffer_(std::max<uint64_t>(settings.chunkSectors, 1) * kSectorSize) {
  settings_.chunkSectors = std::max<uint64_t>(settings_.chunkSectors, 1);
  settings_.firstSkipSectors = std::max<uint64_t>(settings_.firstSkipSectors, 1);
  const uint64_t from = area_.srcStart * kSectorSize;
  const uint64_t to = end_ * kSectorSize;
  finishedBytes_ = state_.blocks.bytes(kFinished, from, to) + state_.blocks.bytes(kBadSector, from, to);
}

bool Rescue::find(char status, uint64_t fromLba, uint64_t& start, uint64_t& end) const {
  uint64_t startByte = 0;
  uint64_t endByte = 0;
  if (!state_.blocks.find(status, fromLba * kSectorSize, end_ * kSectorSize, startByte, endByte)) return false;
  start = startByte / kSectorSize;
  end = endByte / kSectorSize;
  return end > start;
}

bool Rescue::hasWork(char status) const {
  uint64_t start = 0;
  uint64_t end = 0;
  return find(status, area_.srcStart, start, end);
}

Rescue::Phase Rescue::startPhase(uint64_t& fromLba) const {
  Phase phase = kCopyFirst;
  bool resumable = true;
  switch (state_.currentStatus) {
    case kNonTried: phase = state_.currentPass <= 1 ? kCopyFirst : kCopySecond; break;
    case kNonTrimmed: phase = kTrim; break;
    case kNonScraped: phase = kScrape; break;
    default: resumable = false; break;  // finished, or a state of another program's passes
  }
  const uint64_t pos = state_.currentPos / kSectorSize;
  fromLba = resumable && pos >= area_.srcStart && pos < end_ ? pos : area_.srcStart;
  // A map saved for another area may hold work for an earlier pass.
  for (int earlier = kCopyFirst; earlier < phase; ++earlier) {
    if (earlier == kCopyFirst && phase == kCopySecond) continue;  // the same blocks: the later pass owns them
    if (hasWork(kPassStatus[earlier])) {
      fromLba = area_.srcStart;
      return static_cast<Phase>(earlier);
    }
  }
  return phase;
}

CloneEnd Rescue::run() {
  lastSave_ = std::chrono::steady_clock::now();
  try {
    uint64_t from = area_.srcStart;
    Phase phase = startPhase(from);
    // A resumed run starts inside a pass; one more round from the top picks
    // up anything a pass could only reach from its beginning.
    for (int round = 0; round < 2; ++round) {
      for (; phase != kDone; phase = static_cast<Phase>(phase + 1)) {
        switch (phase) {
          case kCopyFirst: copyPass(true, from); break;
          case kCopySecond: copyPass(false, from); break;
          case kTrim: trimPass(from); break;
          case kScrape: scrapePass(from); break;
          case kDone: break;
        }
        from = area_.srcStart;
      }
      if (!hasWork(kNonTried) && !hasWork(kNonTrimmed) && !hasWork(kNonScraped)) break;
      phase = kCopySecond;
    }
    state_.currentStatus = kFinished;
    state_.currentPos = end_ * kSectorSize;
    state_.currentPass = 1;
    if (!save()) return writeFailed_ ? CloneEnd::WriteFailed : CloneEnd::MapFailed;
    return CloneEnd::Complete;
  } catch (const InterruptedException&) {
    DebugLog() << "Rescue(104): " << state_.currentPos << "\n";
    if (mapFailed_) return CloneEnd::MapFailed;
    if (writeFailed_) {
      // Keep what reached the Destination before the failure, if it still can be flushed.
      save(true);
      return CloneEnd::WriteFailed;
    }
    if (!save()) return writeFailed_ ? CloneEnd::WriteFailed : CloneEnd::MapFailed;
    return CloneEnd::Stopped;
  }
}

void Rescue::copyPass(bool skipping, uint64_t fromLba) {
  state_.currentStatus = kNonTried;
  state_.currentPass = skipping ? 1 : 2;
  prompts_.setText(kProgressMain, skipping ? _("Copying") : _("Copying what was skipped"));
  const uint64_t maxSkip = std::max(settings_.firstSkipSectors, area_.remaining / 100);
  uint64_t skip = settings_.firstSkipSectors;
  uint64_t lba = fromLba;
  uint64_t start = 0;
  uint64_t end = 0;
  while (find(kNonTried, lba, start, end)) {
    const uint64_t n = std::min(settings_.chunkSectors, end - start);
    at(start);
    lba = start + n;
    if (readSectors(start, n)) {
      writeSectors(start, n);
      mark(start, n, kFinished);
      skip = settings_.firstSkipSectors;
      maybeSave(false);
      continue;
    }
    mark(start, n, kNonTrimmed);
    prompts_.setText(kProgressMain, readErrorLine(start, n));
    if (skipping) {
      lba = std::min(end_, lba + skip);
      skip = std::min(skip * 2, maxSkip);
    }
    maybeSave(true);
  }
}

void Rescue::trimPass(uint64_t fromLba) {
  state_.currentStatus = kNonTrimmed;
  state_.currentPass = 1;
  prompts_.setText(kProgressMain, _("Trimming"));
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t lba = fromLba;
  while (find(kNonTrimmed, lba, start, end)) {
    trimBlock(start, end);
    lba = end;
  }
}

void Rescue::trimBlock(uint64_t start, uint64_t end) {
  // The position recorded is where the untrimmed rest begins, so a new run
  // finds all of it, whichever edge was being worked on.
  uint64_t first = start;
  uint64_t last = end;
  while (first < last) {
    at(first);
    if (!readSectors(first, 1)) {
      badSector(first++);
      break;
    }
    writeSectors(first, 1);
    mark(first++, 1, kFinished);
    maybeSave(false);
  }
  while (last > first) {
    at(first);
    if (!readSectors(last - 1, 1)) {
      badSector(--last);
      break;
    }
    writeSectors(last - 1, 1);
    mark(--last, 1, kFinished);
    maybeSave(false);
  }
  if (first < last) mark(first, last - first, kNonScraped);
}

void Rescue::scrapePass(uint64_t fromLba) {
  state_.currentStatus = kNonScraped;
  state_.currentPass = 1;
  prompts_.setText(kProgressMain, _("Scraping"));
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t lba = fromLba;
  while (find(kNonScraped, lba, start, end)) {
    for (uint64_t s = start; s < end; ++s) {
      at(s);
      if (readSectors(s, 1)) {
        writeSectors(s, 1);
        mark(s, 1, kFinished);
        maybeSave(false);
      } else {
        badSector(s);
      }
    }
    lba = end;
  }
}

void Rescue::at(uint64_t recordLba) {
  state_.currentPos = recordLba * kSectorSize;
  prompts_.setValue(kValuePosition, finishedSectors());
  prompts_.check();
}

bool Rescue::readSectors(uint64_t lba, uint64_t count) { return source_.readSectors(lba, count, buffer_.data()); }

void Rescue::writeSectors(uint64_t lba, uint64_t count) {
  const uint64_t dst = area_.dstStart + (lba - area_.srcStart);
  if (!writer_.write(dst * kSectorSize, buffer_.data(), count * kSectorSize)) {
    writeFailed_ = true;
    ui_.message(false, writeErrorLine(dst, count), false, nullptr);
    throw InterruptedException();
  }
  unsyncedFirst_ = std::min(unsyncedFirst_, dst);
  unsyncedEnd_ = std::max(unsyncedEnd_, dst + count);
}

void Rescue::mark(uint64_t lba, uint64_t count, char status) {
  finishedBytes_ += state_.blocks.set(lba * kSectorSize, (lba + count) * kSectorSize, status);
}

void Rescue::badSector(uint64_t lba) {
  // The fill first: a sector the map calls bad is never visited again.
  fillUnreadableSectors(buffer_.data(), 1, kSectorSize);
  writeSectors(lba, 1);
  mark(lba, 1, kBadSector);
  prompts_.reportError(lba, 1);
  maybeSave(true);
}

void Rescue::maybeSave(bool afterError) {
  const auto since = std::chrono::steady_clock::now() - lastSave_;
  if (since < settings_.saveInterval && (!afterError || since < settings_.saveAfterErrorInterval)) return;
  if (!save()) throw InterruptedException();
}

bool Rescue::save(bool quiet) {
  // The map may only call copied what the Destination really holds.
  if (unsyncedEnd_ > 0) {
    if (!writer_.sync()) {
      if (!quiet) {
        writeFailed_ = true;
        ui_.message(false, writeErrorLine(unsyncedFirst_, unsyncedEnd_ - unsyncedFirst_), false, nullptr);
      }
      return false;
    }
    unsyncedFirst_ = UINT64_MAX;
    unsyncedEnd_ = 0;
  }
  std::string error;
  if (!saveMapFile(mapPath_, state_, header_, error)) {
    if (!quiet) {
      mapFailed_ = true;
      ui_.message(false, error, false, nullptr);
    }
    return false;
  }
  lastSave_ = std::chrono::steady_clock::now();
  return true;
}
