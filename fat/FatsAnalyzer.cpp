/*
 * Reads the FAT and its mirror side by side in chunks of up to 256 sectors and compares each
 * sector byte by byte. Where a sector differs, both copies' entries for that sector are judged,
 * and the sector's bit is set when the mirror looks more plausible. Unreadable pieces read as
 * zeros, so a damaged copy tends to lose. The loop stops after the sector that holds the last
 * cluster's entry, and a Cancel ends it with the bits set so far.
 */
#include "fat/FatsAnalyzer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "ondisk/fat/FatEntry.h"

namespace {

constexpr uint32_t kSector = kSectorSize;
constexpr uint32_t kChunkSectors = 256;
// The piece size used when the drive reports no usable "SECTORS" property.
constexpr uint32_t kDefaultPiece = 63;

struct Marks {
  uint32_t bad = 0;
  uint32_t sequential = 0;
};

// The drive's track length; a piece longer than a chunk reads the chunk at once.
uint32_t pieceSectors(const Driver& driver) {
  // A missing or non-numeric property parses as 0 and takes the default; larger values are capped
  // at one chunk.
  const unsigned long value = std::strtoul(driver.properties().get("SECTORS").c_str(), nullptr, 10);
  if (value == 0) return kDefaultPiece;
  return static_cast<uint32_t>(std::min<unsigned long>(value, kChunkSectors));
}

// Reads `count` FAT sectors at lba in pieces; an unreadable piece stays zero.
void readCopy(Driver& driver, uint64_t lba, uint32_t count, uint32_t piece, uint8_t* out, InterfaceCallback* callback) {
  for (uint32_t done = 0; done < count; done += piece) {
    // The last piece of a copy may be shorter than `piece`.
    const uint32_t n = std::min(piece, count - done);
    uint8_t* target = out + uint64_t{done} * kSector;
    if (!driver.readSectors(lba + done, n, target)) {
      std::memset(target, 0, uint64_t{n} * kSector);
      DebugLog() << "FatsAnalyzer(61): " << (lba + done) << " " << n << "\n";
    }
    if (callback) callback->check();
  }
}

// widen fills the bits above the entry width with ones, so special values compare alike for every
// variant; for example, FAT16 0xFFF7 becomes 0xFFFFFFF7, which is at least 0xFFFFFFF0 and so
// counts as bad.
uint32_t widen(FatType type, uint32_t value) {
  switch (type) {
    case FatType::FAT12: return value | 0xFFFFF000u;
    case FatType::FAT16: return value | 0xFFFF0000u;
    default: return value | 0xF0000000u;
  }
}

// Entry values of one FAT sector judged for plausibility. chunk holds the
// chunk's sectors (FAT12: the whole FAT) plus one spare zero sector.
Marks judge(FatType type, ConstArray chunk, uint64_t first, uint64_t end, uint32_t chunkFirstSector,
            uint64_t clusterEnd) {
  Marks marks;
  for (uint64_t e = first; e < end; ++e) {
    uint32_t v = 0;
    if (type == FatType::FAT12) {
      // A FAT12 FAT is at most about 12 sectors, so it always fits in the first chunk and entry
      // numbers can be used directly.
      v = readFatEntry(type, static_cast<uint32_t>(e), chunk);  // the whole FAT12 is one chunk
    } else if (type == FatType::FAT16) {
      // The index is relative to the chunk; for example, FAT16 entry 70000 in the chunk starting
      // at sector 256 is read at byte (70000 - 65536) * 2 = 8928.
      v = chunk.u16(static_cast<uint32_t>((e - uint64_t{chunkFirstSector} * 256) * 2));
    } else {
      v = chunk.u32(static_cast<uint32_t>((e - uint64_t{chunkFirstSector} * 128) * 4));
    }
    const uint32_t w = widen(type, v);
    // Free entries (0) and the two standard end-of-chain values give no evidence either way.
    if (v == 0 || w == 0xFFFFFFF8u || w == 0xFFFFFFFFu) continue;
    if (w >= 0xFFFFFFF0u) {
      ++marks.bad;  // reserved, bad-cluster and unusual end-of-chain values
    } else if (v >= clusterEnd) {
      ++marks.bad;
    } else if (v == e + 1) {
      ++marks.sequential;
    }
  }
  return marks;
}

// Entries of FAT sector i: [first, end).
void entryRange(FatType type, uint64_t i, uint64_t& first, uint64_t& end) {
  if (type == FatType::FAT12) {
    // Three bytes hold two FAT12 entries, so the range follows the sector's byte span; for
    // example, sector 1 covers bytes 512 to 1023, giving entries [340, 682).
    first = 2 * (kSector * i / 3);
    end = 2 * (kSector * (i + 1) / 3);
  } else {
    const uint64_t perSector = type == FatType::FAT16 ? 256 : 128;
    first = perSector * i;
    end = perSector * (i + 1);
  }
  // Entries 0 and 1 are reserved and are never judged.
  if (first == 0) first = 2;
}

}  // namespace

uint64_t analyzeFatCopies(Driver& driver, const FAT_FS_PARAMS& params, InterfaceCallback* callback,
                          Bitmap& fatCopyChoice, bool* cancelled) {
  const std::string differ = _("sectors differ in FAT and FAT Mirror");
  if (cancelled) *cancelled = false;
  if (callback) callback->setText(kProgressMain, "0 " + differ);
  const FatType type = fatTypeFromFatSectors(params.sectorsPerFat);
  // A FAT size that fits no variant ends the analysis with no bits set and no differences.
  if (type != FatType::FAT12 && type != FatType::FAT16 && type != FatType::FAT32) return 0;
  const uint64_t clusterEnd = uint64_t{params.clusterCount()} + 2;
  const uint32_t piece = pieceSectors(driver);
  // Sectors beyond the bitmap are never compared, since no choice could be stored for them.
  const uint32_t fatSectors = static_cast<uint32_t>(std::min<uint64_t>(params.sectorsPerFat, fatCopyChoice.size()));
  // The extra zeroed sector lets a FAT12 entry that straddles the chunk's end read zero bytes
  // instead of reading past the buffer.
  std::vector<uint8_t> fat((kChunkSectors + 1) * kSector);
  std::vector<uint8_t> mirror((kChunkSectors + 1) * kSector);
  uint64_t differences = 0;
  try {
    for (uint32_t chunk = 0; chunk < fatSectors; chunk += kChunkSectors) {
      const uint32_t n = std::min(kChunkSectors, fatSectors - chunk);
      std::fill(fat.begin(), fat.end(), 0);
      std::fill(mirror.begin(), mirror.end(), 0);
      readCopy(driver, uint64_t{params.fatLba} + chunk, n, piece, fat.data(), callback);
      readCopy(driver, uint64_t{params.fatMirrLba} + chunk, n, piece, mirror.data(), callback);
      const ConstArray fatView(fat.data(), static_cast<uint32_t>(fat.size()));
      const ConstArray mirrorView(mirror.data(), static_cast<uint32_t>(mirror.size()));
      for (uint32_t s = 0; s < n; ++s) {
        const uint64_t i = uint64_t{chunk} + s;
        uint64_t first = 0, end = 0;
        entryRange(type, i, first, end);
        // The sector that holds the last cluster's entry is judged only up to that entry, and no
        // later sector is compared.
        const bool last = end > clusterEnd;
        if (last) end = clusterEnd;
        if (std::memcmp(fat.data() + uint64_t{s} * kSector, mirror.data() + uint64_t{s} * kSector, kSector) != 0) {
          ++differences;
          if (callback) callback->setText(kProgressMain, std::to_string(differences) + " " + differ);
          const Marks a = judge(type, fatView, first, end, chunk, clusterEnd);
          const Marks b = judge(type, mirrorView, first, end, chunk, clusterEnd);
          // The mirror wins with fewer bad values, or with as many and more sequential links; a
          // full tie keeps the first FAT.
          if (b.bad < a.bad || (b.bad == a.bad && b.sequential > a.sequential)) fatCopyChoice.set(i, true);
        }
        if (last) return differences;
      }
    }
  } catch (const InterruptedException&) {
    if (cancelled) *cancelled = true;
  }
  return differences;
}
