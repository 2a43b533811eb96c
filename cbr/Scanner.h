#pragma once
// The content scanner of a Deep Scan. The sector scanner hands it every sector
// in increasing order; it tests the sector against the patterns, lets a module
// measure the file that starts there and reports each found file. Seen as a
// dt::Reader it is the window on the Source that a module measures a candidate
// through: offset 0 is the candidate's first byte.
//
// Hostile content must not make the scan or its list grow faster than the
// Source: a sector inside a file a module has measured is no start of another
// file of that module (unless the module's files nest); the reading a module
// does for candidates that come to nothing is paid from an allowance that
// grows with every sector scanned; and the files found together may not exceed
// a few times the Source's size, the list being cut where they would.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cbr/FoundFile.h"
#include "cbr/ModuleRegistry.h"
#include "cbr/Pattern.h"
#include "storage/ReaderRange.h"

namespace cbr {

// The found files together may reach this many times the Source's size.
inline constexpr uint64_t kFoundShare = 4;
// Bytes a module may read in vain per byte scanned, above the first kSearchFloor.
inline constexpr uint64_t kSearchShare = 4;
inline constexpr uint64_t kSearchFloor = 4 << 20;

class Scanner : public dt::ReaderReader {
 public:
  class Callback {
   public:
    virtual void found(const FoundFile& file) = 0;
    virtual ~Callback() = default;
  };

  // reader must outlive the scanner; the window starts as the whole reader.
  Scanner(dt::Reader& reader, const ModuleRegistry& registry);

  // Reads the pattern file; throws InternalError when it is unreadable or wrong.
  void load(const std::string& path, Callback* callback);
  // The same with patterns built elsewhere.
  void setPatterns(std::vector<Pattern> patterns, Callback* callback);

  // offset: the sector's byte offset on the Source; length: bytes held from
  // data on (this sector and the ones after it that the scan holds, >= 512).
  void scanSector(uint64_t offset, const uint8_t* data, size_t length);
  // The scanned range ends at endOffset: the file found by signature alone is closed there.
  void finish(uint64_t endOffset);

  bool read(uint64_t offset, void* buffer, uint64_t length) override;

  const std::vector<Pattern>& patterns() const { return patterns_; }
  // Whether the list was cut, and the Source offset of the first file left out.
  bool cut() const { return cut_; }
  uint64_t cutOffset() const { return cutOffset_; }
  // The sentence that tells the user about the cut; "" when there was none.
  std::string cutNote() const;

 private:
  // What the scanner keeps per module that measures for a pattern.
  struct ModuleState {
    const FileModule* module = nullptr;
    bool nests = false;
    // Its files start only where no measured file of any module reaches.
    bool unclaimedOnly = false;
    // End of the last file it measured on the Source: no new file of it starts before.
    uint64_t coveredEnd = 0;
    // Bytes it read that did not become part of a found file.
    uint64_t wasted = 0;
  };

  void closePending(uint64_t position);
  void report(const FoundFile& file);
  // Measures the candidate of pattern i at offset; true when a file was reported.
  bool measure(size_t i, uint64_t offset);

  const ModuleRegistry& registry_;
  const uint64_t sourceSize_;
  Callback* callback_ = nullptr;
  std::vector<Pattern> patterns_;
  int32_t pendingIndex_ = -1;
  FoundFile pending_;
  // Per pattern: its index into modules_, or -1 without an analyze module;
  // worked out once at load, since the sector loop asks for every pattern of every sector.
  std::vector<int32_t> moduleOf_;
  std::vector<ModuleState> modules_;
  // End of the measured file that reaches furthest on the Source.
  uint64_t claimedEnd_ = 0;
  uint64_t scanned_ = 0;
  uint64_t readThisCandidate_ = 0;
  uint64_t foundTotal_ = 0;
  bool cut_ = false;
  uint64_t cutOffset_ = 0;
};

}  // namespace cbr
