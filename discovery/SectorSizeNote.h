#pragma once
// Why a scan offers nothing when the Source holds volumes formatted for
// sectors larger than 512 bytes: their boot sectors are looked for where a
// bare volume or a partition table's entries (counted in 512-byte or in
// 4096-byte units) would put them.
#include <string>

class Driver;

// A sentence naming the first such volume and that it cannot be read, or
// empty when there is none.
std::string unsupportedSectorSizeNote(const Driver& driver);
