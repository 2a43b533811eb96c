#pragma once
// The content scanner of a Deep Scan. The sector scanner hands it every sector
// in increasing order; it tests the sector against the patterns, lets a module
// measure the file that starts there and reports each found file. Seen as a
// dt::Reader it is the window on the Source that a module measures a candidate
// through: offset 0 is the candidate's first byte.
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

  const std::vector<Pattern>& patterns() const { return patterns_; }

 private:
  static constexpr size_t kStreamTypes = 4;
  // Index into the stream tables when pattern i is a stream pattern, else -1.
  int streamSlot(size_t i) const;
  void closePending(uint64_t position);
  void report(const FoundFile& file);

  const ModuleRegistry& registry_;
  Callback* callback_ = nullptr;
  std::vector<Pattern> patterns_;
  int32_t pendingIndex_ = -1;
  FoundFile pending_;
  // Per pattern: its stream slot (or -1), worked out once at load, since the
  // sector loop asks for every pattern of every sector.
  std::vector<int8_t> slots_;
  std::array<int32_t, kStreamTypes> streamIndex_{-1, -1, -1, -1};
  std::array<uint64_t, kStreamTypes> streamEnd_{};
};

}  // namespace cbr
