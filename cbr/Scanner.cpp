/*
 * Searches each sector, in increasing order, against the patterns in their order. At the first
 * pattern that yields something, it either opens a file found by signature alone or has the
 * pattern's analyze module measure the candidate through this object, with the window placed at
 * the start. Per-module coverage and waste, claimedEnd_, scanned_ and foundTotal_ are shared by
 * all patterns and are reset only by setPatterns, which must run before the first sector. finish
 * closes the last pending file.
 */
#include "cbr/Scanner.h"

#include <algorithm>

#include "cbr/PatternsFile.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace cbr {

namespace {
constexpr uint64_t kSector = 512;
}  // namespace

Scanner::Scanner(dt::Reader& reader, const ModuleRegistry& registry)
    : dt::ReaderReader(reader), registry_(registry), sourceSize_(reader.size()) {}

void Scanner::load(const std::string& path, Callback* callback) {
  setPatterns(loadPatternsFile(path, registry_), callback);
}

// Each distinct module, matched by pointer, gets one ModuleState, so every pattern with that
// module shares its coverage and waste: patterns with modules M, none, M give one state and
// moduleOf_ {0, -1, 0}.
void Scanner::setPatterns(std::vector<Pattern> patterns, Callback* callback) {
  patterns_ = std::move(patterns);
  callback_ = callback;
  pendingIndex_ = -1;
  modules_.clear();
  moduleOf_.assign(patterns_.size(), -1);
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const FileModule* module = patterns_[i].analyzeModule.get();
    if (!module) continue;
    auto same = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleState& s) { return s.module == module; });
    if (same == modules_.end()) {
      ModuleState state;
      state.module = module;
      state.nests = registry_.nests(module);
      state.unclaimedOnly = registry_.unclaimedOnly(module);
      same = modules_.insert(modules_.end(), state);
    }
    moduleOf_[i] = static_cast<int32_t>(same - modules_.begin());
  }
  scanned_ = 0;
  claimedEnd_ = 0;
  foundTotal_ = 0;
  cut_ = false;
  cutOffset_ = 0;
}

// Counts what a module asks for, whether the read succeeds or not, so measure can charge the
// candidate for it.
bool Scanner::read(uint64_t offset, void* buffer, uint64_t length) {
  readThisCandidate_ += length;
  return dt::ReaderReader::read(offset, buffer, length);
}

void Scanner::report(const FoundFile& file) {
  if (cut_) return;
  const uint64_t limit = kFoundShare * sourceSize_;
  // The subtraction keeps the sum from overflowing, and the first test keeps limit - file.size
  // from wrapping. With a Source of 1000 the limit is 4000; a total of 3500 and a file of 600 give
  // 3500 > 3400, so the list is cut at that file's offset.
  if (file.size > limit || foundTotal_ > limit - file.size) {
    cut_ = true;
    cutOffset_ = file.offset;
    DebugLog() << "Scanner(58): " << file.offset << " " << file.size << " " << foundTotal_ << "\n";
    return;
  }
  foundTotal_ += file.size;
  if (callback_) callback_->found(file);
}

std::string Scanner::cutNote() const {
  if (!cut_) return std::string();
  return formatText(_("Found Files stop at sector %1: with the file that starts there, the files found would add up to "
                      "more than %2 times the size of the Source, far more than files that lie side by side. The "
                      "sectors after it were not searched for files."),
                    formatCount(cutOffset_ / kSector), std::to_string(kFoundShare));
}

void Scanner::closePending(uint64_t position) {
  if (pendingIndex_ < 0) return;
  const Pattern& pattern = patterns_[static_cast<size_t>(pendingIndex_)];
  // The pending file ends at the next start or at the scan's end, capped at maxSize: pending at
  // 4096, next start at 20480 and maxSize 8192 give a size of 8192.
  uint64_t reach = position > pending_.offset ? position - pending_.offset : 0;
  pending_.size = std::min(reach, pattern.maxSize);
  pending_.setType(pattern.type);
  pendingIndex_ = -1;
  report(pending_);
}

bool Scanner::measure(size_t i, uint64_t offset) {
  const Pattern& pattern = patterns_[i];
  ModuleState& state = modules_[static_cast<size_t>(moduleOf_[i])];
  // A start inside a file this module measured is a part of that file.
  if (offset < state.coveredEnd || (state.unclaimedOnly && offset < claimedEnd_)) return false;
  // Runs of false starts (a page header in every sector with no end) would
  // otherwise have the module read the rest of the run again at every sector.
  if (state.wasted > kSearchFloor + kSearchShare * scanned_) return false;
  if (!setRange(offset, pattern.maxSize)) {
    DebugLog() << "Scanner(67): " << offset << " " << pattern.maxSize << "\n";
    return false;
  }
  FoundFile file;
  readThisCandidate_ = 0;
  if (!pattern.analyzeModule->analyze(*this, file)) {
    state.wasted += readThisCandidate_;
    return false;
  }
  // Only reading past the file's end counts as waste: reading 10000 bytes for an 8000-byte file
  // adds 2000.
  if (readThisCandidate_ > file.size) state.wasted += readThisCandidate_ - file.size;
  if (!state.nests) state.coveredEnd = offset + file.size;
  claimedEnd_ = std::max(claimedEnd_, offset + file.size);
  // Closed first, so a signature-only file ends where this one starts and files reach the callback
  // in Source order.
  closePending(offset);
  file.offset = offset;
  report(file);
  return true;
}

void Scanner::scanSector(uint64_t offset, const uint8_t* data, size_t length) {
  if (cut_) return;
  // Every sector raises the allowance that measure checks by kSearchShare times 512 bytes, whether
  // or not anything matches.
  scanned_ += kSector;
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const Pattern& pattern = patterns_[i];
    // Most patterns fail on their first signature byte; test it before the call.
    if (pattern.signatureLength > 0 && static_cast<size_t>(pattern.offset) < length &&
        data[pattern.offset] != static_cast<uint8_t>(pattern.signature[0]))
      continue;
    if (moduleOf_[i] >= 0) {
      const ModuleState& state = modules_[static_cast<size_t>(moduleOf_[i])];
      if (offset < state.coveredEnd || (state.unclaimedOnly && offset < claimedEnd_)) continue;
    }
    if (!pattern.matches(data, length)) continue;
    // Without a module the file's end is unknown, so it stays pending until the next start or
    // finish.
    if (!pattern.analyzeModule) {
      closePending(offset);
      pendingIndex_ = static_cast<int32_t>(i);
      pending_.reset();
      pending_.offset = offset;
      return;
    }
    // A failed measurement lets later patterns try the same sector.
    if (measure(i, offset)) return;
  }
}

void Scanner::finish(uint64_t endOffset) { closePending(endOffset); }

}  // namespace cbr
