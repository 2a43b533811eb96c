#pragma once
// Whether an image (or a virtual driver) holds a whole disk, whose partition
// tables the analysis should rebuild, or a single volume.
class Driver;

// A volume image starts with that volume's boot sector; anything else (a
// partition table, or a first sector destroyed with it) is taken for a disk,
// unless a backup boot sector where a volume at sector 0 keeps it says the
// image is that volume.
bool imageHoldsWholeDisk(const Driver& driver);

// An image exactly the size of a standard floppy format is a floppy: it holds
// one FAT12 volume and no partition table, even when its boot sector is gone.
// So is any image or partition whose sector 0 is the boot sector of a FAT12
// volume that fits it (a small card or partition copied whole).
bool imageIsFloppy(const Driver& driver);
