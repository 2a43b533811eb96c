#pragma once
// The FAT copy analysis: where the two FAT copies of a volume disagree, decide
// sector by sector which copy is more plausible.
#include "fat/Bitmap.h"
#include "main/InterfaceCallback.h"
#include "ondisk/fat/FatBoot.h"
#include "storage/Driver.h"

// fatCopyChoice: one bit per FAT sector, all clear on entry; a set bit means
// the mirror's sector is the better one. Returns the number of sectors that
// differ. A Cancel ends the analysis early with the bits decided so far
// (cancelled, when given, tells whether that happened).
uint64_t analyzeFatCopies(Driver& driver, const FAT_FS_PARAMS& params, InterfaceCallback* callback,
                          Bitmap& fatCopyChoice, bool* cancelled = nullptr);
