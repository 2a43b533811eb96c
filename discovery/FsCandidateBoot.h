#pragma once
// The bridge from a candidate to the boot sector synthesis.
#include "discovery/BootBuild.h"
#include "discovery/FsCandidate.h"

// The candidate as the boot sector builders take it: groups it lacks are
// taken from its own FAT boot sector (else its backup), so a volume with an
// intact boot sector is rebuilt with that sector's geometry rather than with
// defaults. A candidate not yet laid out is sized by its largest possible
// size, which is what the layout gives it.
FsCandidate bootEvidenceOf(const FsCandidate& cand);
