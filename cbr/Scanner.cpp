#include "cbr/Scanner.h"

#include <algorithm>

#include "cbr/PatternsFile.h"
#include "main/DebugLog.h"

namespace cbr {

namespace {
// Long streams made of small frames, each of which looks like a file start.
const char* const kStreamTypeNames[] = {"mp3", "mpeg", "mts", "mxf"};
}  // namespace

Scanner::Scanner(dt::Reader& reader, const ModuleRegistry& registry) : dt::ReaderReader(reader), registry_(registry) {}

void Scanner::load(const std::string& path, Callback* callback) {
  setPatterns(loadPatternsFile(path, registry_), callback);
}

void Scanner::setPatterns(std::vector<Pattern> patterns, Callback* callback) {
  patterns_ = std::move(patterns);
  callback_ = callback;
  pendingIndex_ = -1;
  streamIndex_.fill(-1);
  for (size_t i = 0; i < patterns_.size(); ++i) {
    for (size_t k = 0; k < kStreamTypes; ++k) {
      if (patterns_[i].type == kStreamTypeNames[k]) streamIndex_[k] = static_cast<int32_t>(i);
    }
  }
  streamEnd_.fill(0);
  slots_.assign(patterns_.size(), -1);
  for (size_t k = 0; k < kStreamTypes; ++k) {
    if (streamIndex_[k] >= 0) slots_[static_cast<size_t>(streamIndex_[k])] = static_cast<int8_t>(k);
  }
}

int Scanner::streamSlot(size_t i) const { return slots_[i]; }

void Scanner::report(const FoundFile& file) {
  if (callback_) callback_->found(file);
}

void Scanner::closePending(uint64_t position) {
  if (pendingIndex_ < 0) return;
  const Pattern& pattern = patterns_[static_cast<size_t>(pendingIndex_)];
  uint64_t reach = position > pending_.offset ? position - pending_.offset : 0;
  pending_.size = std::min(reach, pattern.maxSize);
  pending_.setType(pattern.type);
  pendingIndex_ = -1;
  report(pending_);
}

void Scanner::scanSector(uint64_t offset, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const Pattern& pattern = patterns_[i];
    const int slot = streamSlot(i);
    if (slot >= 0 && offset < streamEnd_[static_cast<size_t>(slot)]) continue;
    // Most patterns fail on their first signature byte; test it before the call.
    if (pattern.signatureLength > 0 && static_cast<size_t>(pattern.offset) < length &&
        data[pattern.offset] != static_cast<uint8_t>(pattern.signature[0]))
      continue;
    if (!pattern.matches(data, length)) continue;
    if (!pattern.analyzeModule) {
      closePending(offset);
      pendingIndex_ = static_cast<int32_t>(i);
      pending_.reset();
      pending_.offset = offset;
      return;
    }
    if (!setRange(offset, pattern.maxSize)) {
      DebugLog() << "Scanner(67): " << offset << " " << pattern.maxSize << "\n";
      continue;
    }
    FoundFile file;
    if (!pattern.analyzeModule->analyze(*this, file)) continue;
    if (slot >= 0) streamEnd_[static_cast<size_t>(slot)] = offset + file.size;
    closePending(offset);
    file.offset = offset;
    report(file);
    return;
  }
}

void Scanner::finish(uint64_t endOffset) { closePending(endOffset); }

}  // namespace cbr
