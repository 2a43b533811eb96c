#pragma once
// What the two ways of cloning share: the area being copied, how a run ends,
// and the line a failed write is reported with.
#include <cstdint>
#include <string>
#include <vector>

struct CloneArea {
  uint64_t srcStart = 0;   // next source LBA to copy
  uint64_t dstStart = 0;   // destination LBA that receives srcStart
  uint64_t remaining = 0;  // sectors still to copy
};

enum class CloneEnd {
  Complete,     // every sector of the area was copied or bridged
  Stopped,      // Cancel, Ctrl-C or a No to a read-error question; what was copied stays
  WriteFailed,  // the Destination refused data; the message has been shown
  MapFailed,    // the rescue map could not be saved; the message has been shown
};

struct SectorRange {
  uint64_t lba = 0;
  uint64_t count = 0;
  bool operator==(const SectorRange&) const = default;
};

// What a finished copy holds other than the Source's data: the sectors that
// could not be read (the unreadable fill stands there) and the Source's bytes
// past its last whole sector, which no sector count reaches.
struct CloneGaps {
  std::vector<SectorRange> unreadable;  // Source LBAs, in order; a partial last sector counts as one
  uint64_t unreadableSectors = 0;
  uint64_t tailBytes = 0;  // the Source's partial last sector, when the area reached the Source's end
  bool tailCopied = false;
  bool whole() const { return unreadableSectors == 0 && (tailBytes == 0 || tailCopied); }
};

// The sentence a finished copy ends with: "Clone complete" only when the copy is whole.
std::string cloneEndText(const CloneGaps& gaps);

// "Write Error at LBA 1234 (8 sectors)."
std::string writeErrorLine(uint64_t lba, uint64_t count);
