// The GPT evidence step: each entry of the Source's GUID partition table that
// may hold a FAT or NTFS volume anchors a candidate at its start, with its
// size, exactly as an MBR entry does. A GPT entry does not say which of the
// two it holds, so the kind comes from what the scan found inside it.
#include <algorithm>

#include "discovery/FsCollectionSteps.h"
#include "discovery/FsKinds.h"
#include "discovery/GptTable.h"

namespace {

// The type GUIDs of partitions that hold a FAT or NTFS volume: basic data,
// the EFI system partition, and the Windows recovery environment.
constexpr uint8_t kVolumeTypes[][16] = {
    {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44, 0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7},
    {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B},
    {0xA4, 0xBB, 0x94, 0xDE, 0xD1, 0x06, 0x40, 0x4D, 0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC},
};

bool mayHoldVolume(const GptGuid& type) {
  return std::any_of(std::begin(kVolumeTypes), std::end(kVolumeTypes),
                     [&](const uint8_t(&guid)[16]) { return std::equal(guid, guid + 16, type.bytes.begin()); });
}

uint8_t bootId(const BootParams& boot) {
  const FsKindFacts* facts = fsKindFacts(boot.kind);
  return facts ? facts->systemId(boot) : 0;
}

const BootParams* bootAt(const ScanResults& r, Lba lba) {
  auto it = r.bootSectors.find(lba);
  return it == r.bootSectors.end() ? nullptr : &it->second.params;
}

// The system id an MBR entry would carry for what the scan found in the
// entry's sectors: its boot sector, a copy of it where its kind keeps one,
// else the kind's own structures (a first FAT, MFT records). 0 when none of
// them is there.
uint8_t evidenceId(const ScanResults& r, const GptEntry& e) {
  if (const BootParams* boot = bootAt(r, e.firstLba); boot && bootId(*boot)) return bootId(*boot);
  for (const FsKindFacts* facts : fsKinds())
    if (const BootParams* copy = bootAt(r, facts->backupLba(e.firstLba, e.lastLba)); copy && copy->kind == facts->kind)
      return facts->systemId(*copy);
  for (const FsKindFacts* facts : fsKinds())
    if (std::optional<uint8_t> id = facts->scanEvidenceId(r, e.firstLba, e.lastLba)) return *id;
  return 0;
}

}  // namespace

namespace fscollect {

void addGptEntries(FsCollection& collection, const StepContext& ctx) {
  const GptTable table = readGptTable(ctx.driver);
  if (!table.found) return;
  constexpr uint32_t kUnusable = kGptEntryReversed | kGptEntryPastDisk;
  for (const GptEntry& e : table.entries) {
    if ((e.problems & kUnusable) || !mayHoldVolume(e.type)) continue;
    const uint64_t sectors = e.sectors();
    if (e.firstLba >= ctx.collectionLimit || sectors > ctx.collectionLimit - e.firstLba) continue;
    const uint8_t id = evidenceId(ctx.results, e);
    if (id == 0) continue;
    FsCandidate cand;
    cand.lba = e.firstLba;
    cand.hasPart = true;
    cand.partIsGpt = true;
    cand.partSystemId = id;
    cand.partSectors = sectors;
    cand.pTableLba = table.header.myLba;
    cand.pTableEntry = e.index;
    collection.add(cand);
  }
}

}  // namespace fscollect
