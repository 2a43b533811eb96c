// Damaged file records, made by patching the image's real $MFT record.
#include <gtest/gtest.h>

#include <functional>

#include "support/NtfsTestImage.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsFileName.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "ondisk/ntfs/Runlist.h"

using namespace ntfs;
using ntfstest::image;

namespace {

// Where things lie in the pristine record 0, found once.
struct Layout {
  // Byte offsets in record 0 after fixup. fileName and data keep the last attribute of their type
  // that was seen; runlist is measured from the record start.
  uint32_t firstAttribute = 0;
  uint32_t fileName = 0;
  uint32_t data = 0;
  uint32_t runlist = 0;  // in the record
};

// The record is taken by value, so the fixup alters only this copy. A zero fileName or runlist
// means the attribute was not found, which the checks below flag.
Layout layoutOf(std::vector<uint8_t> record) {
  Array view(record.data(), static_cast<uint32_t>(record.size()));
  EXPECT_TRUE(applyFixup(view, true));
  FileRecordHeader header;
  EXPECT_TRUE(parseFileRecordHeader(view, header));
  Layout layout;
  layout.firstAttribute = header.firstAttribute;
  walkAttributes(view, header, [&](const AttributeHeader& a) {
    if (a.type == kAttrFileName) layout.fileName = a.offset;
    if (a.type == kAttrData) {
      layout.data = a.offset;
      NonResidentInfo info;
      EXPECT_TRUE(nonResidentInfo(view, a, info));
      layout.runlist = info.runlistOffset;
    }
    return true;
  });
  EXPECT_NE(layout.fileName, 0u);
  EXPECT_NE(layout.runlist, 0u);
  return layout;
}

// Listed in the order firstFailure runs its checks.
enum class Stage { Header, Fixup, Walk, Runlist };

// Runs the record through the stages a reader of the $MFT uses, stopping at
// the first failure; returns the stage that failed or nullopt.
std::optional<Stage> firstFailure(std::vector<uint8_t>& record) {
  // The record is passed by reference because applyFixup rewrites it in place. After a full pass
  // the caller holds the fixed-up bytes.
  Array view(record.data(), static_cast<uint32_t>(record.size()));
  FileRecordHeader header;
  // The header check runs on the stored bytes, before the update sequence is applied.
  if (!testFileRecord(view, header)) return Stage::Header;
  if (!applyFixup(view, true)) return Stage::Fixup;
  std::vector<AttributeHeader> data;
  // DATA attributes are collected during the walk, so a walk failure is reported before any
  // runlist is parsed.
  if (!walkAttributes(view, header, [&](const AttributeHeader& a) {
        if (a.type == kAttrData) data.push_back(a);
        return true;
      }))
    return Stage::Walk;
  // Each DATA runlist is parsed as plain runs. A failure in nonResidentInfo, parseRunlist or
  // finish all count as Stage::Runlist.
  for (const AttributeHeader& a : data) {
    NonResidentInfo info;
    RunlistParser parser(false);
    if (!nonResidentInfo(view, a, info) ||
        !parser.parseRunlist(view.sub(info.runlistOffset, info.runlistLength)) || !parser.finish())
      return Stage::Runlist;
  }
  return std::nullopt;
}

// Writes a little-endian value through a temporary Array spanning the whole vector.
void put16(std::vector<uint8_t>& r, uint32_t at, uint16_t v) { Array(r.data(), static_cast<uint32_t>(r.size())).setU16(at, v); }
void put32(std::vector<uint8_t>& r, uint32_t at, uint32_t v) { Array(r.data(), static_cast<uint32_t>(r.size())).setU32(at, v); }

}  // namespace

TEST(NtfsRecord, PatchedRealRecordsFailAtTheRightCheck) {
  const std::vector<uint8_t> pristine = image().rawRecord(0);
  // Offsets come from a fixed-up copy, but the patches apply to the stored bytes. These share the
  // layout everywhere except at the sector ends.
  const Layout at = layoutOf(pristine);
  // Patches apply to the record as stored (fixup not yet applied); offsets
  // that fall on a sector end would be overwritten by the fixup, and none do.
  struct Case {
    const char* name;
    // Edits the stored record in place. For example, "first attribute past bytes in use" copies
    // the u32 bytes-in-use field at 24 into the u16 first-attribute field at 20.
    std::function<void(std::vector<uint8_t>&)> patch;
    // Expected failing stage. "update sequence count 9" claims the sequence number plus 8 sectors
    // (4096 bytes) and sets the allocated size to 4096 to match, so only the 1024-byte buffer is
    // left to reject it at Header.
    Stage stage;
    // Expected log substring. Null means the case is checked by stage only, because its log line
    // is not fixed.
    const char* log;
  } cases[] = {
      {"wrong magic", [](auto& r) { r[0] = 'B'; }, Stage::Header, "NtfsRecordParser(47)\nNtfsFileRecordParser(49)\n"},
      {"three-sector update sequence", [](auto& r) { put16(r, 6, 4); }, Stage::Header, "NtfsRecordParser(53)\n"},
      {"update sequence count 9 in a 1024-byte buffer", [](auto& r) { put16(r, 6, 9); put32(r, 28, 4096); },
       Stage::Header, nullptr},
      {"update sequence array past the record", [](auto& r) { put16(r, 4, 0xFFF0); }, Stage::Fixup,
       "NtfsRecordParser(72)\n"},
      {"allocated size not the record size", [](auto& r) { put32(r, 28, 4096); }, Stage::Header,
       "NtfsFileRecordParser(52)\n"},
      {"bytes in use above allocated", [](auto& r) { put32(r, 24, 1025); }, Stage::Header,
       "NtfsFileRecordParser(55)\n"},
      {"first attribute past bytes in use", [](auto& r) { put16(r, 20, static_cast<uint16_t>(Array(r.data(), 1024).u32(24))); },
       Stage::Header, "NtfsFileRecordParser(58)\n"},
      {"attribute length 0", [&](auto& r) { put32(r, at.firstAttribute + 4, 0); }, Stage::Walk,
       "NtfsFileRecordParser(106)\n"},
      {"attribute length 16", [&](auto& r) { put32(r, at.firstAttribute + 4, 16); }, Stage::Walk,
       "NtfsFileRecordParser(106)\n"},
      {"attribute length past the end", [&](auto& r) { put32(r, at.firstAttribute + 4, 0xFFFFFFF0); }, Stage::Walk,
       "NtfsFileRecordParser(82)\n"},
      {"non-resident flag 2", [&](auto& r) { r[at.fileName + 8] = 2; }, Stage::Walk, "NtfsFileRecordParser(96)\n"},
      {"named resident attribute with name offset 18",
       [&](auto& r) { r[at.fileName + 9] = 1; put16(r, at.fileName + 10, 18); }, Stage::Walk,
       "NtfsFileRecordParser(103)\n"},
      {"non-resident attribute shorter than 64", [&](auto& r) { put32(r, at.data + 4, 56); }, Stage::Walk,
       "NtfsFileRecordParser(91)\n"},
      {"compressed non-resident attribute of 64 bytes", [&](auto& r) { r[at.data + 34] = 4; put32(r, at.data + 4, 64); },
       Stage::Walk, "NtfsFileRecordParser(106)\n"},
      {"no end marker before bytes in use", [&](auto& r) { put32(r, 24, at.data + 8); }, Stage::Walk,
       "NtfsFileRecordParser(80)\n"},
      {"runlist offset at the attribute end", [&](auto& r) { put16(r, at.data + 32, static_cast<uint16_t>(Array(r.data(), 1024).u32(at.data + 4))); },
       Stage::Runlist, "NtfsFileRecordParser(127)\n"},
      // Ten bytes claimed where the attribute has fewer: caught before reading them.
      {"runlist length field of 9 bytes", [&](auto& r) { r[at.runlist] = 0x09; }, Stage::Runlist,
       "RunlistParser(88)\nRunlistParser(35)\n"},
      {"runlist jumping below cluster 0", [&](auto& r) {
         // One cluster at cluster 1, then a jump of -2.
         const uint8_t runs[] = {0x11, 0x01, 0x01, 0x11, 0x01, 0xFE, 0x00};
         // The new runs end in a zero byte, so the parser stops there, whatever runlist bytes
         // still follow from the original.
         std::copy(std::begin(runs), std::end(runs), r.begin() + at.runlist);
       }, Stage::Runlist, "RunlistParser(35)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly-sized copies, so a read past the record is a read past the allocation.
    std::vector<uint8_t> record = pristine;
    c.patch(record);
    testutil::clearLog();
    auto failed = firstFailure(record);
    // Every patch must fail at some stage; an unnoticed patch ends the test.
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, c.stage);
    if (c.log) {
      EXPECT_NE(testutil::logText().find(c.log), std::string::npos) << testutil::logText();
    }
  }
  std::vector<uint8_t> untouched = pristine;
  // The unpatched record passes every stage, so each failure above comes from its patch.
  EXPECT_FALSE(firstFailure(untouched).has_value());
}

TEST(NtfsRecord, ScannerSwitchSilencesRecordChecksButNotIndexRecords) {
  std::vector<uint8_t> zeros(1024);
  ConstArray view(zeros.data(), 1024);
  FileRecordHeader header;
  uint64_t vcn = 0;
  testutil::clearLog();
  {
    // While this object is in scope, file record checks log nothing. Both checks still fail on
    // zeros, but only the index record check logs.
    RecordLoggingOff quiet;
    EXPECT_FALSE(testFileRecord(view, header));
    EXPECT_FALSE(checkIndexRecord(view, vcn));
  }
  EXPECT_EQ(testutil::logText(), "NtfsIndexRecordParser(41)\n");
  EXPECT_FALSE(testFileRecord(view, header));
  // Out of scope, the file record check logs again, and its lines are appended after the earlier
  // one.
  EXPECT_EQ(testutil::logText(), "NtfsIndexRecordParser(41)\nNtfsRecordParser(47)\nNtfsFileRecordParser(49)\n");

  // An INDX header with a 4096-byte update sequence gives its VCN.
  std::vector<uint8_t> indx(4096);
  Array w(indx.data(), 4096);
  w.setU32(0, kMagicIndx);
  // 9 update sequence entries: the sequence number plus 8 sectors of 512 bytes, matching the
  // 4096-byte buffer.
  w.setU16(6, 9);
  // The VCN is stored at byte 16, and checkIndexRecord returns it.
  w.setU64(16, 42);
  EXPECT_TRUE(checkIndexRecord(w, vcn));
  EXPECT_EQ(vcn, 42u);

  // A 511-byte window makes the record parser throw, while a 512-byte window constructs the file
  // record parser.
  EXPECT_THROW(NtfsRecordParser(ConstArray(zeros.data(), 511)), std::runtime_error);
  EXPECT_NO_THROW(NtfsFileRecordParser(ConstArray(zeros.data(), 512)));
}

TEST(NtfsRecord, ResidentValueAndNameBounds) {
  // One 1024-byte record built around a single resident attribute at 56.
  std::vector<uint8_t> record(1024);
  Array r(record.data(), 1024);
  r.setU32(0, kMagicFile);
  // Update sequence at 48 with 3 entries (the number plus 2 sectors), first attribute at 56, 200
  // bytes in use, 1024 allocated.
  r.setU16(4, 48);
  r.setU16(6, 3);
  r.setU16(20, 56);
  r.setU32(24, 200);
  r.setU32(28, 1024);
  r.setU32(56, kAttrData);
  // The attribute is 40 bytes long, so it ends at 96, where the end marker goes.
  r.setU32(60, 40);
  r.setU32(96, kAttrEnd);
  struct Case {
    const char* name;
    // Value length. At offset 24, a length of 16 ends exactly at the attribute's 40 bytes and 17
    // goes one past. 0xFFFFFFF0 + 24 wraps in 32 bits and must still be caught.
    uint32_t valueLength;
    // Value offset. It is ignored when the length is 0, while 20 lies inside the attribute header
    // and is rejected.
    uint16_t valueOffset;
    bool ok;
    const char* log;
  } cases[] = {
      {"empty value, offset not checked", 0, 2, true, nullptr},
      {"value inside the attribute", 16, 24, true, nullptr},
      {"value offset inside the header", 4, 20, false, "NtfsFileRecordParser(116)\n"},
      {"value past the attribute", 17, 24, false, "NtfsFileRecordParser(117)\n"},
      {"value length wrapping", 0xFFFFFFF0, 24, false, "NtfsFileRecordParser(117)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Value length at attribute offset 16 and value offset at 20, rewritten for each case on the
    // shared buffer.
    r.setU32(56 + 16, c.valueLength);
    r.setU16(56 + 20, c.valueOffset);
    AttributeHeader a;
    // Views are cut to the 200 bytes in use.
    ASSERT_TRUE(parseAttributeHeader(ConstArray(record.data(), 200), 56, a));
    testutil::clearLog();
    ResidentValue value;
    EXPECT_EQ(residentValue(ConstArray(record.data(), 200), a, value), c.ok);
    if (c.log) {
      // The whole log is compared, so exactly one line must be logged.
      EXPECT_EQ(testutil::logText(), c.log);
    }
  }
}

TEST(NtfsRecord, FileNameValueBoundsAndNames) {
  // Builds a FILE_NAME value of `size` bytes: parent reference at 0, real size at 48, flags at 56,
  // name length in UTF-16 units at 64, namespace at 65, and the name units from 66.
  auto value = [](std::vector<uint16_t> name, size_t size) {
    std::vector<uint8_t> v(size);
    Array a(v.data(), static_cast<uint32_t>(size));
    a.setU64(0, 0x0005000000000005ull);  // sequence 5, record 5
    a.setU64(48, 1234);
    a.setU32(56, kFileNameFlagDirectory);
    a.setU8(64, static_cast<uint8_t>(name.size()));
    a.setU8(65, kNamespaceWin32);
    // Only units whose two bytes both fit are written, so a short `size` gives a name that runs
    // off the end of the value.
    for (size_t i = 0; i < name.size() && 66 + 2 * i + 1 < size; ++i) a.setU16(static_cast<uint32_t>(66 + 2 * i), name[i]);
    return v;
  };
  FileNameValue fn;
  auto empty = value({}, 66);
  // 66 bytes is the fixed part, and an empty name fits exactly.
  EXPECT_TRUE(parseFileNameValue(ConstArray(empty.data(), 66), fn));
  // parentRecord takes only the record part of the reference, without the sequence 5.
  EXPECT_EQ(fn.parentRecord, 5u);
  EXPECT_EQ(fn.realSize, 1234u);
  EXPECT_EQ(fn.flags, kFileNameFlagDirectory);
  testutil::clearLog();
  // One byte short of the fixed part is rejected.
  EXPECT_FALSE(parseFileNameValue(ConstArray(empty.data(), 65), fn));
  EXPECT_EQ(testutil::logText(), "NtfsFileParser(354)\n");
  // Three units need 72 bytes. 71 cuts the last unit, which is rejected with a different log line.
  auto cut = value({'a', 'b', 'c'}, 66 + 5);
  testutil::clearLog();
  EXPECT_FALSE(parseFileNameValue(ConstArray(cut.data(), static_cast<uint32_t>(cut.size())), fn));
  EXPECT_EQ(testutil::logText(), "NtfsFileParser(362)\n");

  struct Case {
    std::vector<uint16_t> units;
    std::string utf8;
  } names[] = {
      {{'$', 'M', 'F', 'T'}, "$MFT"},
      {{0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
      {{'x', 0xD83D, 0xDE00, 'y'}, "x\xF0\x9F\x98\x80y"},  // a pair outside the basic plane
      {{'x', 0xD83D, 'y', 0xDE00}, "xy"},                  // lone halves contribute nothing
  };
  for (const Case& c : names) {
    // The value is sized exactly to the name.
    auto v = value(c.units, 66 + 2 * c.units.size());
    ConstArray view(v.data(), static_cast<uint32_t>(v.size()));
    ASSERT_TRUE(parseFileNameValue(view, fn));
    // fileNameText converts the UTF-16 units to UTF-8, joining surrogate pairs.
    EXPECT_EQ(fileNameText(view, fn), c.utf8);
  }
}
