#pragma once
// The GUID partition table's own repair: a copy that is damaged or gone is
// rebuilt from the sound one, and a sector 0 that holds no MBR at all gets the
// protective MBR back. Like every reconstruction this only reads the Source;
// the rebuilt sectors become changes.
#include <ostream>
#include <vector>

#include "discovery/BootBuild.h"
#include "discovery/DiskLayout.h"

class Driver;

// Appends a change for every GPT sector (header, entry array, protective MBR)
// the repaired table holds differently from the Source. Nothing when the
// Source has no sound copy, or when a rebuilt copy would not fit where it belongs.
void rebuildGpt(const Driver& driver, std::vector<LayoutChange>& changes);

// The GPT's part of the reconstruction: rebuildGpt, then every entry of the
// layout that a GPT entry places shows the table as Replaced (when the rebuild
// changed it) or Kept, and the report gets the table's view.
void applyGpt(DiskLayout& layout, const Driver& driver, std::vector<LayoutChange>& changes, std::ostream& report);
