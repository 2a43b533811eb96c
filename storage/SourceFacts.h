#pragma once
// What is known about an opened Source from the moment it is opened: how it
// was named, how it is shown, and the two facts that steer the analysis
// (whether its partition tables are rebuilt, whether it is a floppy).
#include <cstdint>
#include <string>
#include <vector>

struct SourceFacts {
  // The path or virtual driver id the Source was opened by.
  std::string id;
  // The label a person reads ("fat.img 1.180MB File"), translated.
  std::string label;
  // The same label untranslated: a saved scan keeps it to recognise its Source
  // whatever the language of the run that loads it.
  std::string savedLabel;
  // The description line it was opened from (type, id, size, ...).
  std::string description;
  // The description line and the virtual driver lines beneath it the reader
  // was built from: an edited driver reads otherwise under the same id.
  std::vector<std::string> builtFrom;
  // A whole disk: the analysis rebuilds its partition tables. A Source opened
  // without facts (a test's memory image) is taken for a disk.
  bool usesPartitionTables = true;
  // One FAT12 volume and no partition table, even with its boot sector gone.
  bool isFloppy = false;
  // Whole 512-byte sectors the Source held when it was opened.
  uint64_t sectorCount = 0;
};
