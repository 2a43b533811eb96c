#pragma once
// What the two ways of cloning share: the area being copied, how a run ends,
// and the line a failed write is reported with.
#include <cstdint>
#include <string>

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

// "Write Error at LBA 1234 (8 sectors)."
std::string writeErrorLine(uint64_t lba, uint64_t count);
