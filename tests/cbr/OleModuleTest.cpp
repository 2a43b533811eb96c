// OLE documents: type from the stream names or the application name, title and
// last-saved time from the summary information through either FAT, and
// hostile chains that must end.
#include <gtest/gtest.h>

#include "ModuleTestUtil.h"
#include "OleBuilder.h"

namespace {

using testcbr::Bytes;
using testcbr::OleStream;

const std::u16string kSummaryName = u"\x05SummaryInformation";
// 2021-03-04 05:06:08 UTC as a Windows file time.
constexpr uint64_t kSaved = (1614834368ull + 11644473600ull) * 10000000ull;

TEST(OleModule, TypeTitleAndTimeFromStreamsAndSummary) {
  struct Case {
    const char* label;
    std::vector<OleStream> streams;
    const char* type;
    const char* name;
    bool hasTime;
  };
  // Only summary and large carry property 13, the file time; the cases built from them expect
  // hasTime and the Unix seconds 1614834368.
  const Bytes summary = testcbr::oleSummary(
      {testcbr::oleCodePage(1252), testcbr::oleText8(2, "Budget 2021"), testcbr::oleFileTime(13, kSaved)});
  // The title bytes are in the code page that property 1 names, and the case expects them
  // converted to the UTF-8 string it lists.
  const Bytes cyrillic = testcbr::oleSummary({testcbr::oleCodePage(1251), testcbr::oleText8(2, "\xCF\xEB\xE0\xED")});
  const Bytes wide = testcbr::oleSummary({testcbr::oleText16(2, u"Wide \u00e9t\u00e9")});
  // Padded to 5000 bytes, which is at least 4,096, so ole() gives this stream its own sector chain
  // and the module must read it through the FAT rather than the mini stream.
  const Bytes large = testcbr::oleSummary({testcbr::oleText8(2, "Large Summary"), testcbr::oleFileTime(13, kSaved)}, 5000);
  // There is no title here, only property 18; the other stream is named Contents, so the ppt type
  // can only come from this text.
  const Bytes byApplication = testcbr::oleSummary({testcbr::oleText8(18, "Microsoft PowerPoint")});
  const Bytes installer = testcbr::oleSummary({testcbr::oleText8(2, "Installation Database")});
  const Bytes data = testcbr::filler(700, 1);
  const std::vector<Case> cases = {
      {"workbook with summary", {{u"Workbook", data}, {kSummaryName, summary}}, "xls", "Budget 2021", true},
      {"no known name", {{u"Contents", data}}, "ole", "", false},
      {"word", {{kSummaryName, summary}, {u"WordDocument", data}}, "doc", "Budget 2021", true},
      {"code page 1251", {{u"Book", data}, {kSummaryName, cyrillic}}, "xls", "\u041f\u043b\u0430\u043d", false},
      {"UTF-16 title", {{u"PowerPoint Document", data}, {kSummaryName, wide}}, "ppt", "Wide \u00e9t\u00e9", false},
      {"summary through the FAT", {{u"VisioDocument", data}, {kSummaryName, large}}, "vsd", "Large Summary", true},
      {"application name", {{u"Contents", data}, {kSummaryName, byApplication}}, "ppt", "", false},
      {"installer title", {{u"Contents", data}, {kSummaryName, installer}}, "msi", "Installation Database", false},
      {"project", {{u"   19", data}}, "mpp", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes file = testcbr::ole(c.streams);
    // The 3000 junk bytes after the document check that the measured size stops at the builder's
    // last sector.
    const testcbr::Measured m = testcbr::measure("ole", testcbr::concat(file, testcbr::junk(3000)));
    EXPECT_TRUE(m.checked);
    ASSERT_TRUE(m.accepted);
    EXPECT_EQ(m.size, file.size());
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.hasTime, c.hasTime);
    if (c.hasTime) {
      EXPECT_EQ(m.time, 1614834368u);
    }
  }
}

// Chains that loop back on themselves are cut by their bounds, never followed for ever.
TEST(OleModule, LoopingChainsEndAndBrokenOnesReject) {
  const Bytes summary = testcbr::oleSummary({testcbr::oleText8(2, "Loop")}, 5000);
  // Layout of base: sector 0 is the FAT, 1 the directory, 2 to 11 the 5000-byte summary, 12 the
  // mini FAT, and 13 and 14 the mini stream holding Contents' 11 blocks.
  const Bytes base = testcbr::ole({{u"Contents", testcbr::filler(700, 2)}, {kSummaryName, summary}});
  // The single FAT sector is sector 0, which lies at file offset 512, with 4 bytes per entry.
  auto fatEntry = [](Bytes& file, uint32_t sector, uint32_t value) { testcbr::putLe(file, 512 + 4 * sector, value, 4); };
  // Reads the low 2 bytes of the start field of directory entry 2, the summary stream; for base
  // this is sector 2.
  auto summaryStart = [&](const Bytes& file) {
    const size_t directory = 512 * (1 + 1);  // sector 1
    return static_cast<uint32_t>(file[directory + 2 * 128 + 116] | file[directory + 2 * 128 + 117] << 8);
  };
  {
    SCOPED_TRACE("directory chain points at itself");
    Bytes file = base;
    // The directory occupies one sector; with its FAT entry pointing back at itself, the document
    // must still be accepted and its title read.
    fatEntry(file, 1, 1);
    const testcbr::Measured m = testcbr::measure("ole", file);
    ASSERT_TRUE(m.accepted);
    EXPECT_EQ(m.name, "Loop");
  }
  {
    SCOPED_TRACE("summary chain loops before its length is read");
    Bytes file = base;
    const uint32_t start = summaryStart(file);
    // The summary's first sector now links to itself, so its chain never reaches the 10 sectors
    // its 5000-byte size needs, and the document must be refused.
    fatEntry(file, start, start);
    EXPECT_FALSE(testcbr::measure("ole", file).accepted);
  }
  {
    SCOPED_TRACE("sector shift other than 9");
    Bytes file = base;
    // Byte 30 holds the sector shift, which the builder writes as 9.
    file[30] = 12;
    EXPECT_FALSE(testcbr::measure("ole", file).accepted);
  }
  {
    SCOPED_TRACE("no FAT sectors");
    Bytes file = base;
    // Offset 44 is the FAT-sector count, which the builder writes as 1.
    testcbr::putLe(file, 44, 0, 4);
    EXPECT_FALSE(testcbr::measure("ole", file).accepted);
  }
  {
    SCOPED_TRACE("a FAT that names sectors beyond the window");
    Bytes file = base;
    // Marks sector 120 as in use, as a chain end, while base holds only 15 sectors.
    fatEntry(file, 120, 0xFFFFFFFE);
    EXPECT_FALSE(testcbr::measure("ole", file).accepted);
  }
  {
    SCOPED_TRACE("odd name length");
    Bytes file = base;
    // The name-length byte of entry 1, Contents, at directory offset 128 + 64; 17 is odd, and a
    // UTF-16 length in bytes never is.
    file[512 * 2 + 128 + 64] = 17;
    EXPECT_FALSE(testcbr::measure("ole", file).accepted);
  }
}

}  // namespace
