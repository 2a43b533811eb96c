// File records, attributes, runlists and stream reading on a real NTFS image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "support/NtfsTestImage.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsFileName.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "ondisk/ntfs/Runlist.h"
#include "ondisk/ntfs/RunlistReader.h"

using namespace ntfs;
using ntfstest::image;

namespace {

// Attribute header, plus the decoded name for a FILE_NAME attribute whose resident value parses.
// Every other attribute keeps an empty name.
struct Attr {
  AttributeHeader header;
  std::string name;  // FILE_NAME value's name, for FILE_NAME attributes
};

// Takes a fixed-up record and walks its attributes in record order. Every attribute is kept,
// because the callback always returns true.
std::vector<Attr> attributesOf(const std::vector<uint8_t>& record) {
  ConstArray view(record.data(), static_cast<uint32_t>(record.size()));
  FileRecordHeader header;
  EXPECT_TRUE(parseFileRecordHeader(view, header));
  std::vector<Attr> found;
  bool walked = walkAttributes(view, header, [&](const AttributeHeader& a) {
    Attr attr{a, {}};
    if (a.type == kAttrFileName) {
      ResidentValue value;
      FileNameValue fileName;
      // A value that does not parse is skipped without error and leaves the name empty, so
      // recordsByName files nothing under it.
      if (residentValue(view, a, value) &&
          parseFileNameValue(view.sub(value.offset, value.length), fileName))
        attr.name = fileNameText(view.sub(value.offset, value.length), fileName);
    }
    found.push_back(attr);
    return true;
  });
  EXPECT_TRUE(walked);
  return found;
}

std::optional<AttributeHeader> unnamedData(const std::vector<Attr>& attrs) {
  // Returns the first DATA attribute with a zero-length name; named streams are passed over.
  for (const Attr& a : attrs)
    if (a.header.type == kAttrData && a.header.nameLength == 0) return a.header;
  return std::nullopt;
}

// The DATA stream of a record: its entries and real size.
bool dataRunlist(const std::vector<uint8_t>& record, bool compressed, std::vector<RunlistEntry>& entries,
                 uint64_t& realSize, bool* attributeCompressed = nullptr) {
  auto data = unnamedData(attributesOf(record));
  // Returns false without touching the outputs when there is no unnamed DATA, or when it is
  // resident and so has no runlist.
  if (!data || data->resident) return false;
  ConstArray view(record.data(), static_cast<uint32_t>(record.size()));
  NonResidentInfo info;
  if (!nonResidentInfo(view, *data, info)) return false;
  // Reports the attribute's own compressed flag. This is separate from the `compressed` argument,
  // which decides how the parser reads the runs.
  if (attributeCompressed) *attributeCompressed = data->isCompressed();
  RunlistParser parser(compressed);
  // finish() runs only after parseRunlist succeeds. Both must pass before entries and realSize are
  // written.
  if (!parser.parseRunlist(view.sub(info.runlistOffset, info.runlistLength)) || !parser.finish()) return false;
  entries = parser.entries();
  realSize = info.realSize;
  return true;
}

std::vector<uint8_t> fixedUp(std::vector<uint8_t> record) {
  // Works on the copy taken by value and applies the update sequence (true), so the caller's bytes
  // stay as stored.
  EXPECT_TRUE(applyFixup(Array(record.data(), static_cast<uint32_t>(record.size())), true));
  return record;
}

// The stream through a RunlistReader, in one call and sector by sector from
// the end (which restarts the cursor and revisits cached units).
struct ReadBack {
  std::vector<uint8_t> forward, backward;
  bool forwardOk = true, backwardOk = true;
};

ReadBack readStream(const std::vector<RunlistEntry>& entries, uint64_t realSize) {
  const auto& img = image();
  DriverVolume volume(img.driver, 0, img.sectorsPerCluster);
  RunlistReader reader(volume);
  reader.setRunlist(entries);
  // Rounds up to whole sectors. A 1000-byte stream on 512-byte sectors reads 2 sectors into 1024
  // bytes, which are trimmed back to 1000 at the end.
  uint64_t sectors = (realSize + img.bytesPerSector - 1) / img.bytesPerSector;
  ReadBack result;
  result.forward.resize(sectors * img.bytesPerSector);
  result.forwardOk = reader.read(0, sectors, result.forward.data());
  result.backward.resize(result.forward.size());
  // `s-- > 0` visits sectors-1 down to 0, one sector per call. Any failed read clears backwardOk.
  for (uint64_t s = sectors; s-- > 0;)
    result.backwardOk &= reader.read(s, 1, result.backward.data() + s * img.bytesPerSector);
  // Trimming drops the bytes of the last sector past realSize, so they are never compared.
  result.forward.resize(realSize);
  result.backward.resize(realSize);
  return result;
}

// Every record of the $MFT, read through the $MFT's own runlist, by name.
std::map<std::string, std::pair<uint64_t, std::vector<uint8_t>>> recordsByName() {
  const auto& img = image();
  std::vector<RunlistEntry> mft;
  uint64_t mftSize = 0;
  // Record 0's own DATA runlist, read as plain runs, locates every MFT record.
  EXPECT_TRUE(dataRunlist(fixedUp(img.rawRecord(0)), false, mft, mftSize));
  DriverVolume volume(img.driver, 0, img.sectorsPerCluster);
  RunlistReader reader(volume);
  reader.setRunlist(mft);
  std::map<std::string, std::pair<uint64_t, std::vector<uint8_t>>> byName;
  // 1024-byte records on 512-byte sectors give 2 sectors per record.
  const uint64_t recordSectors = img.recordBytes / img.bytesPerSector;
  // The division truncates, so a trailing partial record is never read.
  for (uint64_t n = 0; n < mftSize / img.recordBytes; ++n) {
    std::vector<uint8_t> record(img.recordBytes);
    EXPECT_TRUE(reader.read(n * recordSectors, recordSectors, record.data()));
    FileRecordHeader header;
    // The record test runs on the raw bytes, before fixup. Records that fail it or are not in use
    // are skipped.
    if (!testFileRecord(ConstArray(record.data(), img.recordBytes), header) || !header.inUse) continue;
    record = fixedUp(record);
    for (const Attr& a : attributesOf(record))
      if (!a.name.empty()) byName[a.name] = {n, record};
  }
  return byName;
}

uint64_t inodeFromTool(const std::string& path) {
  // Asks ntfsinfo for the inode of the path, with stderr discarded and both the path and the image
  // in single quotes.
  std::string out = testutil::capture("ntfsinfo -F '" + path + "' '" + image().path + "' 2>/dev/null");
  auto at = out.find("Dumping Inode ");
  // 14 is the length of "Dumping Inode ", and stoull reads the digits after it. If the text is
  // absent the result is all ones, so the caller's equality check fails instead of matching record
  // 0.
  return at == std::string::npos ? ~uint64_t{0} : std::stoull(out.substr(at + 14));
}

}  // namespace

TEST(NtfsImage, MftRecordZeroPassesTheRecordTestAndItsFixupRoundTrips) {
  const auto& img = image();
  ASSERT_EQ(img.recordBytes, 1024u);
  const std::vector<uint8_t> raw = img.rawRecord(0);
  std::vector<uint8_t> record = raw;
  Array view(record.data(), static_cast<uint32_t>(record.size()));

  FileRecordHeader header;
  ASSERT_TRUE(testFileRecord(view, header));
  EXPECT_TRUE(header.inUse);
  // A 1024-byte record on 512-byte sectors spans 2 sectors.
  EXPECT_EQ(header.sectors, 2u);
  EXPECT_EQ(header.baseRecord, 0u);
  EXPECT_EQ(recordNumberInRecord(view), 0u);
  // The record test needs the whole record in the window.
  EXPECT_FALSE(testFileRecord(ConstArray(record.data(), 1023), header));

  // The update sequence offset sits at byte 4. Its first word is the sequence number, which
  // appears in the stored record at the last two bytes of each sector.
  const uint16_t usaOffset = view.u16(4);
  const uint16_t usn = view.u16(usaOffset);
  ASSERT_EQ(view.u16(510), usn);
  ASSERT_EQ(view.u16(1022), usn);
  // Applying the fixup puts the saved words from usaOffset+2 and +4 back at 510 and 1022. The
  // record must then differ from raw, and the reverse direction (false) must restore it byte for
  // byte.
  ASSERT_TRUE(applyFixup(view, true));
  EXPECT_EQ(view.u16(510), view.u16(usaOffset + 2));
  EXPECT_EQ(view.u16(1022), view.u16(usaOffset + 4));
  EXPECT_NE(record, raw);
  ASSERT_TRUE(applyFixup(view, false));
  EXPECT_EQ(record, raw);
}

TEST(NtfsImage, MftRecordAttributesLeadToTheBootSectorsMftCluster) {
  const auto& img = image();
  auto attrs = attributesOf(fixedUp(img.rawRecord(0)));
  std::vector<uint32_t> types;
  for (const Attr& a : attrs) types.push_back(a.header.type);
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[0], kAttrStandardInformation);
  EXPECT_EQ(types[1], kAttrFileName);
  EXPECT_EQ(types[2], kAttrData);
  EXPECT_EQ(attrs[1].name, "$MFT");
  EXPECT_EQ(attributeTypeName(types[0]), "STANDARD_INFORMATION");
  // Unknown types fall back to decimal text: 0x1234 is 4660.
  EXPECT_EQ(attributeTypeName(0x1234), "4660");

  std::vector<RunlistEntry> entries;
  uint64_t realSize = 0;
  ASSERT_TRUE(dataRunlist(fixedUp(img.rawRecord(0)), false, entries, realSize));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].lcn, img.mftLcn);
  EXPECT_EQ(entryKind(entries[0]), RunKind::Normal);
  uint64_t volumeClusters = img.totalSectors / img.sectorsPerCluster;
  testutil::clearLog();
  // With the true volume size in clusters, the MFT runs are accepted.
  EXPECT_TRUE(validateRunlist(entries, volumeClusters, realSize, img.clusterBytes()));
  // Giving mftLcn as the volume size puts the first run at the limit. It is rejected, with a log
  // naming that cluster.
  EXPECT_FALSE(validateRunlist(entries, img.mftLcn, realSize, img.clusterBytes()));
  EXPECT_NE(testutil::logText().find("NtfsFileParser(240): Invalid Runlist: {" + std::to_string(img.mftLcn)),
            std::string::npos);
  // A real size 64 clusters larger than the attribute's is rejected, with a different log line.
  EXPECT_FALSE(validateRunlist(entries, volumeClusters, realSize + 64 * img.clusterBytes(), img.clusterBytes()));
  EXPECT_NE(testutil::logText().find("NtfsFileParser(247)\n"), std::string::npos);
}

TEST(NtfsImage, FileCopiedInReadsBackThroughItsRunlist) {
  auto records = recordsByName();
  ASSERT_TRUE(records.count("plain.bin"));
  // The record number found by the MFT scan must equal the inode that ntfsinfo reports.
  EXPECT_EQ(records["plain.bin"].first, inodeFromTool("/plain.bin"));
  std::vector<RunlistEntry> entries;
  uint64_t realSize = 0;
  ASSERT_TRUE(dataRunlist(records["plain.bin"].second, false, entries, realSize));
  std::vector<uint8_t> expected = image().file("plain.bin");
  ASSERT_EQ(realSize, expected.size());
  ReadBack back = readStream(entries, realSize);
  EXPECT_TRUE(back.forwardOk);
  EXPECT_TRUE(back.backwardOk);
  EXPECT_TRUE(back.forward == expected);
  EXPECT_TRUE(back.backward == expected);
}

TEST(NtfsImage, CompressedFileDecompressesUnitByUnit) {
  // Skipped rather than failed when the image has no FUSE-written files.
  if (!image().haveFuseFiles) GTEST_SKIP() << "no ntfs-3g FUSE mount to write a compressed file";
  auto records = recordsByName();
  ASSERT_TRUE(records.count("compressed.bin"));
  std::vector<RunlistEntry> entries;
  uint64_t realSize = 0;
  bool compressed = false;
  // The runs are parsed as compression units (true), and the attribute itself must also be flagged
  // compressed.
  ASSERT_TRUE(dataRunlist(records["compressed.bin"].second, true, entries, realSize, &compressed));
  EXPECT_TRUE(compressed);
  // Text, stored random data, zeros and a text tail: compressed units, a
  // unit kept as is, a sparse unit.
  std::map<RunKind, int> kinds;
  // A std::map value starts at 0, so kinds that never occur read as 0 below.
  for (const RunlistEntry& e : entries) ++kinds[entryKind(e)];
  EXPECT_GE(kinds[RunKind::ChainEnd], 3);
  EXPECT_GE(kinds[RunKind::Normal], 1);
  EXPECT_GE(kinds[RunKind::Sparse], 1);
  EXPECT_EQ(kinds[RunKind::Invalid], 0);

  std::vector<uint8_t> expected = image().file("compressed.bin");
  ASSERT_EQ(realSize, expected.size());
  testutil::clearLog();
  ReadBack back = readStream(entries, realSize);
  EXPECT_TRUE(back.forwardOk);
  EXPECT_TRUE(back.backwardOk);
  EXPECT_TRUE(back.forward == expected);
  EXPECT_TRUE(back.backward == expected);
  // Neither read may log any RunlistReader line.
  EXPECT_EQ(testutil::logText().find("RunlistReader("), std::string::npos) << testutil::logText();
}

TEST(NtfsImage, SparseUncompressedFileKeepsHolesAnywhere) {
  if (!image().haveFuseFiles) GTEST_SKIP() << "no ntfs-3g FUSE mount to write a sparse file";
  auto records = recordsByName();
  ASSERT_TRUE(records.count("sparse.bin"));
  const auto& record = records["sparse.bin"].second;
  std::vector<RunlistEntry> entries;
  uint64_t realSize = 0;
  // Starts true, so the check below proves that dataRunlist wrote false.
  bool compressed = true;
  ASSERT_TRUE(dataRunlist(record, false, entries, realSize, &compressed));
  // The hole starts 5 clusters in: read as compression units it would be the
  // tail of a unit too short for it, and the file would be lost.
  EXPECT_FALSE(compressed);
  // Three runs: data, a 3-cluster hole, then data.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entryKind(entries[1]), RunKind::Sparse);
  EXPECT_EQ(entries[1].vcnLength, 3u);
  ReadBack back = readStream(entries, realSize);
  std::vector<uint8_t> expected = image().file("sparse.bin");
  EXPECT_TRUE(back.forwardOk);
  EXPECT_TRUE(back.forward == expected);
  EXPECT_TRUE(back.backward == expected);

  testutil::clearLog();
  std::vector<RunlistEntry> asUnits;
  // Read as compression units, the same runlist is rejected, and RunlistParser(126) is logged.
  EXPECT_FALSE(dataRunlist(record, true, asUnits, realSize));
  EXPECT_NE(testutil::logText().find("RunlistParser(126)\n"), std::string::npos);
}
