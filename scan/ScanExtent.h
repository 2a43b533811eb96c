#pragma once
#include <cstdint>
#include <string>

// What has been scanned of which Source.
struct ScanExtent {
  std::string description;  // the Source's untranslated label (SourceFacts::savedLabel)
  uint64_t startLba = 0;
  uint64_t endLba = 0;
};
