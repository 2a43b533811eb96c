// The decoders the tree reads directories and extension records with, and the
// record listing, over real structures of the shared volume with hostile
// patches.
#include <cstring>
#include <set>
#include <sstream>

#include "NtfsMapSupport.h"
#include "NtfsTreeImage.h"
#include "ntfs/MftRunlist.h"
#include "ntfs/NtfsFileParser.h"
#include "ondisk/ntfs/AttributeList.h"
#include "ondisk/ntfs/NtfsIndex.h"
#include "ondisk/ntfs/NtfsRecordText.h"

using namespace ntfsmap;

namespace {

// One shared copy of the test volume: a drive and file parser over the image bytes, the tree built
// from the same bytes, and that tree's path listing. Members initialise in declaration order, so
// bytes must come first.
struct Volume {
  std::vector<uint8_t> bytes = testutil::readFile(ntfstree::volume().image());
  DriverPtr driver = driverOver(bytes);
  NTFSDrive drive{driver, paramsOf(bytes)};
  ntfs::NtfsFileParser parser{drive};
  Tree map = buildTree(bytes, paramsOf(bytes));
  Listing listing = walk(*map);

  // The whole value of the first attribute of `type` of the file at `path`.
  std::vector<uint8_t> value(const std::string& path, uint32_t type) {
    // loadFile is given a record number from the listing, so the parser's cache receives the MFT
    // runlist first.
    parser.cache().setMftRunlist(mftRunlist());
    EXPECT_TRUE(parser.loadFile(listing.at(path).Address));
    std::vector<ntfs::LocatedAttribute> found;
    // INDEX_ROOT attributes are matched under the name from ntfs::indexName(); every other type is
    // matched with an empty name.
    parser.cache().findAttributes(found, type, type == ntfs::kAttrIndexRoot ? ntfs::indexName() : ConstArray(nullptr, 0));
    std::vector<uint8_t> out;
    EXPECT_TRUE(parser.readAttributeValue({found.at(0)}, out));
    return out;
  }
  std::vector<ntfs::RunlistEntry> mftRunlist() {
    // A separate parser reads the runlist, so the main parser's cache changes only through
    // setMftRunlist.
    ntfs::NtfsFileParser reading(drive);
    ntfs::readMftRunlist(reading, ntfs::MftLocation::Mft);
    return reading.cache().mftRunlist();
  }
};

// Built on first use and shared by every test in the file; each test patches copies of its bytes,
// never the image itself.
Volume& volume() {
  static Volume v;
  return v;
}

// Writes the low n bytes of value little-endian at offset at; the caller keeps at + n inside b.
void putLe(std::vector<uint8_t>& b, size_t at, uint64_t value, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

TEST(NtfsIndex, EntriesOfARealIndexRootAndHostileOnes) {
  // /docs/nested/deeper holds one file: its INDEX_ROOT lists it and ends.
  const std::vector<uint8_t> root = volume().value("docs/nested/deeper", ntfs::kAttrIndexRoot);
  const uint32_t node = ntfs::kIndexRootNodeOffset;
  // The node header's first 16-bit field is the first entry's offset from the node start, and an
  // entry's length is the 16-bit field at offset 8.
  const uint32_t first = node + (root[node] | (root[node + 1] << 8));
  const uint32_t firstLength = root[first + 8] | (root[first + 9] << 8);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    bool ok;
    size_t entries;  // visited, the last-entry marker included
    const char* logged;
  };
  // Byte 12 of an entry holds its flags, and the marker there turns the first entry into the end.
  // A length of 24 is shorter than header plus key, 0xFFF0 runs past the node, the field at node+4
  // is the node's end, and a first-entry offset of 8 points into the node header.
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}, true, 2, nullptr},
      {"only the last-entry marker", [&](std::vector<uint8_t>& b) { b[first + 12] = ntfs::kIndexEntryLast; }, true, 1,
       nullptr},
      {"an entry shorter than its key",
       [&](std::vector<uint8_t>& b) { putLe(b, first + 8, 24, 2); }, false, 0, "NtfsFileParser(468)"},
      {"an entry longer than the node", [&](std::vector<uint8_t>& b) { putLe(b, first + 8, 0xFFF0, 2); }, false, 0,
       "NtfsFileParser(466)"},
      {"a node end beyond the value", [&](std::vector<uint8_t>& b) { putLe(b, node + 4, 0x7FFFFFFF, 4); }, false, 0,
       "NtfsFileParser(457)"},
      {"a first entry inside the node header", [&](std::vector<uint8_t>& b) { putLe(b, node, 8, 4); }, false, 0,
       "NtfsFileParser(455)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = root;
    c.patch(bytes);
    // The log is cleared for each case, so a failing case is matched by the source tag of its own
    // message.
    testutil::clearLog();
    size_t visited = 0;
    std::string name;
    ntfs::IndexEntry named;
    const bool ok = ntfs::walkIndexNode(ConstArray(bytes.data(), uint32_t(bytes.size())).sub(node),
                                        [&](const ntfs::IndexEntry& e) {
                                          ++visited;
                                          if (e.isLast()) return true;
                                          // The key is a FILE_NAME value whose UTF-16 name starts
                                          // at 66; 16 bytes cover the eight characters of
                                          // deep.txt.
                                          name = std::string(e.key.data() + 66, e.key.data() + 82);
                                          named = e;
                                          return true;
                                        });
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(visited, c.entries);
    } else {
      EXPECT_NE(testutil::logText().find(c.logged), std::string::npos);
    }
    // Only the unpatched root reaches a named entry, so the name and reference checks run for that
    // case alone.
    if (c.entries == 2) {
      EXPECT_EQ(name, std::string("d\0e\0e\0p\0.\0t\0x\0t\0", 16));
      // The reference splits into the record and the sequence number it had.
      const uint64_t record = volume().listing.at("docs/nested/deeper/deep.txt").Address;
      ASSERT_TRUE(volume().parser.loadFile(record));
      EXPECT_EQ(named.fileReference, record);
      EXPECT_NE(named.sequenceNumber, 0u);
      EXPECT_EQ(named.sequenceNumber, volume().parser.sequenceNumber());
    }
  }
  // The first entry is longer than its 16-byte header, so it carries a key.
  EXPECT_GT(firstLength, 16u);
}

TEST(NtfsAttributeList, TheListOfAFileInExtensionRecordsAndHostileEntries) {
  // many.bin has attributes in more than one record, which is why it carries an ATTRIBUTE_LIST.
  const std::vector<uint8_t> list = volume().value("frag/many.bin", ntfs::kAttrAttributeList);
  std::vector<ntfs::AttributeListEntry> entries;
  ASSERT_TRUE(ntfs::parseAttributeList(ConstArray(list.data(), uint32_t(list.size())), entries));
  // The base record and at least one extension record hold the file's attributes.
  std::set<uint64_t> records;
  for (const auto& e : entries) records.insert(e.recordNumber);
  EXPECT_GE(records.size(), 2u);
  // An entry's length is the 16-bit field at offset 4, so the second entry starts there.
  const uint32_t second = list[4] | (list[5] << 8);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    const char* logged;
  };
  // Ten zero bytes leave a tail too short for an entry. An entry's byte 6 is its name length and
  // byte 7 its name offset, so 8 points into the header and 200 characters run past the entry.
  const Case cases[] = {
      {"a tail too short for an entry", [](std::vector<uint8_t>& b) { b.resize(b.size() + 10); },
       "NtfsFileParser(283)"},
      {"an entry longer than the list", [](std::vector<uint8_t>& b) { putLe(b, 4, 0xFFF0, 2); },
       "NtfsFileParser(286)"},
      {"a name inside the entry header", [&](std::vector<uint8_t>& b) { b[second + 7] = 8; }, "NtfsFileParser(290)"},
      {"a name past the entry's end", [](std::vector<uint8_t>& b) { b[6] = 200; }, "NtfsFileParser(293)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = list;
    c.patch(bytes);
    testutil::clearLog();
    // entries is reused; a failed parse is judged by its result and its log, not by what it leaves
    // in entries.
    EXPECT_FALSE(ntfs::parseAttributeList(ConstArray(bytes.data(), uint32_t(bytes.size())), entries));
    EXPECT_NE(testutil::logText().find(c.logged), std::string::npos);
  }
}

TEST(NtfsRecordText, TheListingOfARealRecordAndItsDamagedForms) {
  // The listing's address is a record number; elemLba turns it into a 512-byte sector, and each
  // record here spans 1024 bytes, copied raw.
  const uint64_t lba = volume().map->elemLba(volume().listing.at("docs").Address);
  const std::vector<uint8_t> record(volume().bytes.begin() + static_cast<std::ptrdiff_t>(lba * 512),
                                    volume().bytes.begin() + static_cast<std::ptrdiff_t>(lba * 512 + 1024));
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Flags 0x0009 hold the named in-use bit plus bit 3, which has no name and is reported as left
  // over 8. An update sequence offset of 42 selects the earlier layout, without the XP MFT index.
  // The word at 20 gives the first attribute's offset, and setting that attribute's length at +4
  // to 0x7FFF runs it past the record, so the listing stops before $END.
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {},
       {"Magic:\t'FILE'\n", "Flags:\t In use Directory\n", "XP MFT Index:\t", "Type:\tINDEX_ROOT\n",
        "File Name:\t'docs'\n", "File Namespace:\tPOSIX\n", "$END\n", "Attributes {\n"},
       {"Invalid", "Out Of Range"}},
      {"not a file record", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, {"Invalid NTFS File Record\n", "$END\n"}, {}},
      {"flags with an unnamed bit", [](std::vector<uint8_t>& b) { putLe(b, 22, 0x0009, 2); },
       {"Flags:\t In use, Left:\t8\n"}, {}},
      {"the earlier record format", [](std::vector<uint8_t>& b) { putLe(b, 4, 42, 2); },
       {"Magic:\t'FILE'\n"}, {"XP MFT Index", "Unknown 0x2A-0x2B"}},
      {"an attribute past the record", [](std::vector<uint8_t>& b) { putLe(b, (b[20] | (b[21] << 8)) + 4, 0x7FFF, 4); },
       {"Invalid Attribute\n"}, {"$END"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = record;
    c.patch(bytes);
    std::ostringstream text;
    ntfs::recordText(text, bytes.data(), uint32_t(bytes.size()));
    for (const std::string& s : c.present) EXPECT_NE(text.str().find(s), std::string::npos) << s << "\n" << text.str();
    for (const std::string& s : c.absent) EXPECT_EQ(text.str().find(s), std::string::npos) << s << "\n" << text.str();
  }
}
