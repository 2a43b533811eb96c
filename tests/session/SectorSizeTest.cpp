// A Source whose device has 4096-byte sectors: storage still presents 512-byte
// sectors, so the Quick and Deep Scans, the candidates and the trees see the
// same disk as through a 512-byte device, and no buffer is sized by the
// device's own sector size. The sanitizer build runs this too.
#include <gtest/gtest.h>

#include <set>

#include "session/Analyzer.h"
#include "storage/ReaderFile.h"
#include "support/ScanDisk.h"
#include "tree/MapIterator.h"

using scantest::ScanDisk;

namespace {

std::shared_ptr<Driver> diskDriver(uint64_t deviceSectorSize) {
  auto file = std::make_shared<dt::ReaderFile>();
  EXPECT_TRUE(file->open(ScanDisk::get().imagePath()));
  auto driver = std::make_shared<Driver>(file, deviceSectorSize);
  driver->facts().savedLabel = "fixture";
  driver->facts().usesPartitionTables = true;
  return driver;
}

struct Outcome {
  std::vector<Lba> starts;
  std::set<std::string> rootNames;
  std::vector<Lba> quickFats;
};

Outcome analyse(uint64_t deviceSectorSize) {
  const ScanDisk& disk = ScanDisk::get();
  Outcome out;
  Analyzer analyzer;
  analyzer.reset(diskDriver(deviceSectorSize));
  analyzer.setPatternsFile(std::string(TOLVEX_SOURCE_DIR) + "/data/cbr.files");
  analyzer.scan(0, disk.number("disk_sectors"), nullptr);
  analyzer.createCollectionAndLayout();
  for (const LayoutEntry* entry : analyzer.selectPartitionList()) out.starts.push_back(entry->lba);
  if (out.starts.size() < 2) return out;
  analyzer.selectFileSystem(analyzer.selectPartitionList()[1]);
  tree::MapHandle map = analyzer.buildTreeForSelection();
  if (!map) return out;
  tree::IteratorHandle it = tree::createIterator(*map, tree::ElemRef{tree::KEY_TOP, 0}, true, false);
  if (it->toFirstChild()) {
    do {
      out.rootNames.insert(it->name());
      // Reading every file whole goes through the tree's own buffers.
      std::vector<uint8_t> data(it->isDirectory() ? 0 : it->size());
      if (!data.empty()) {
        EXPECT_EQ(it->readData(data.data(), static_cast<uint32_t>(data.size()), 0), int(data.size())) << it->name();
      }
    } while (it->next());
  }

  Analyzer quick;
  quick.reset(diskDriver(deviceSectorSize));
  const Lba fat32 = disk.partStart(3);
  quick.quickScan(fat32, quick.probeStartSector(fat32), nullptr);
  for (const auto& [lba, hit] : quick.results().fatStarts) out.quickFats.push_back(lba);
  return out;
}

}  // namespace

TEST(SectorSize, DeviceWithFourKibibyteSectorsIsReadAsFiveHundredTwelveByteSectors) {
  const Outcome plain = analyse(512);
  const Outcome large = analyse(4096);
  ASSERT_EQ(plain.starts.size(), 4u);
  EXPECT_EQ(large.starts, plain.starts);
  EXPECT_FALSE(plain.rootNames.empty());
  EXPECT_EQ(large.rootNames, plain.rootNames);
  EXPECT_EQ(plain.quickFats.size(), 2u);
  EXPECT_EQ(large.quickFats, plain.quickFats);
}
