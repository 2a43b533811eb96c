#pragma once
// Whether an image (or a virtual driver) holds a whole disk, whose partition
// tables the analysis should rebuild, or a single volume.
class Driver;

// A volume image starts with that volume's boot sector; anything else (a
// partition table, or a first sector destroyed with it) is taken for a disk.
bool imageHoldsWholeDisk(const Driver& driver);
