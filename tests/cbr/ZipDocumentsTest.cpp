// Documents, e-books and programs that are ZIP archives underneath: typed by
// the entries they hold and named by the title their package keeps, while a
// bare archive keeps the name of its place.
#include <gtest/gtest.h>

#include <functional>

#include "HandBuilt.h"
#include "ModuleTestUtil.h"
#include "cbr/ZipPackage.h"

namespace {

using testcbr::Bytes;

// The data of the entry named `name`, as its local header places it.
size_t entryData(const Bytes& zip, const std::string& name, size_t& length) {
  const std::string header = std::string("PK\x03\x04", 4);
  for (size_t at = 0; at + 30 <= zip.size(); ++at) {
    if (std::string(zip.begin() + static_cast<long>(at), zip.begin() + static_cast<long>(at) + 4) != header) continue;
    const size_t nameLength = zip[at + 26] | zip[at + 27] << 8;
    const size_t extraLength = zip[at + 28] | zip[at + 29] << 8;
    if (std::string(zip.begin() + static_cast<long>(at) + 30, zip.begin() + static_cast<long>(at + 30 + nameLength)) !=
        name)
      continue;
    length = zip[at + 18] | zip[at + 19] << 8 | zip[at + 20] << 16 | static_cast<size_t>(zip[at + 21]) << 24;
    return at + 30 + nameLength + extraLength;
  }
  ADD_FAILURE() << "no entry " << name;
  return 0;
}

// Deflate data of all ones starts with a block of the reserved type: inflating it fails at once.
void damageTitlePart(Bytes& zip) {
  size_t length = 0;
  const size_t at = entryData(zip, "docProps/core.xml", length);
  ASSERT_GT(length, 0u);
  std::fill(zip.begin() + static_cast<long>(at), zip.begin() + static_cast<long>(at + length), 0xFF);
}

TEST(ZipDocuments, TypedFromTheirEntriesAndNamedFromTheirTitles) {
  ASSERT_FALSE(testcbr::madeFiles().empty()) << "make_cbr_files.sh failed";
  struct Case {
    const char* file;
    const char* type;
    const char* name;
    std::function<void(Bytes&)> patch = nullptr;
    const char* after = nullptr;  // another made file after it instead of junk
  };
  const std::vector<Case> cases = {
      {"report.docx", "docx", "Quarterly Report & Plan"},
      {"report.docx", "docx", "Quarterly Report & Plan", nullptr, "plain.zip"},
      {"macros.docm", "docm", "Macro & More"},
      {"stored.docx", "docx", "Stored Title"},
      {"book.xlsx", "xlsx", "Budget 2026 – Zürich"},
      {"slides.pptx", "pptx", "Launch Plan"},
      {"notes.odt", "odt", "Meeting Notes"},
      {"accounts.ods", "ods", "Café Accounts"},
      {"talk.odp", "odp", ""},
      {"plan.odg", "odg", "Floor Plan"},
      {"book.epub", "epub", "A Short Book"},
      {"tool.jar", "jar", ""},
      {"app.apk", "apk", ""},
      {"plain.zip", "zip", ""},
      {"piped.zip", "zip", ""},
      {"loose.zip", "zip", ""},
      // Hostile title parts leave the type as it is and give no name.
      {"cut.docx", "docx", ""},
      {"bomb.docx", "docx", ""},
      {"report.docx", "docx", "", damageTitlePart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.after ? std::string(" + ") + c.after : std::string()) +
                 (c.patch ? " damaged" : ""));
    Bytes bytes = testcbr::madeFile(c.file);
    ASSERT_FALSE(bytes.empty());
    if (c.patch) c.patch(bytes);
    const Bytes after = c.after ? testcbr::madeFile(c.after) : testcbr::junk(70000);
    const testcbr::Measured m = testcbr::measure("zip", testcbr::concat(bytes, after));
    EXPECT_TRUE(m.checked);
    ASSERT_TRUE(m.accepted);
    EXPECT_EQ(m.size, bytes.size());
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.name, c.name);
  }
}

TEST(ZipDocuments, TitleTextIsDecodedTrimmedAndBounded) {
  const std::string longTitle = std::string(250, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9";  // é crosses byte 255
  const struct {
    const char* label;
    std::string xml;
    std::string title;
  } cases[] = {
      {"entities and references", "<dc:title>A &lt;B&gt; &quot;C&quot; &apos;D&apos; &#65;&#x42;</dc:title>",
       "A <B> \"C\" 'D' AB"},
      {"unknown entity kept as text", "<dc:title>R&D; &bogus stuff</dc:title>", "R&D; &bogus stuff"},
      {"control characters part words", "<dc:title>One&#9;Two&#0;Three\tFour</dc:title>", "One Two&#0;Three Four"},
      {"attributes on the tag", "<dc:title id=\"t\" xml:lang=\"de\">  Titel  </dc:title>", "Titel"},
      {"a longer tag name is another element", "<dc:titles>No</dc:titles><dc:title>Yes</dc:title>", "Yes"},
      {"empty element", "<dc:title/><dc:title>Second</dc:title>", ""},
      {"not closed", "<dc:title>Open", ""},
      {"only blanks", "<dc:title> \n </dc:title>", ""},
      {"indented over lines", "<dc:title>" + std::string(300, ' ') + "Deep\n" + std::string(300, ' ') + "Indent</dc:title>",
       "Deep Indent"},
      {"cut on a character boundary", "<dc:title>" + longTitle + "</dc:title>", std::string(250, 'a') + "\xC3\xA9\xC3\xA9"},
      {"invalid UTF-8 keeps its valid head", "<dc:title>Good\xFF\xFE bad</dc:title>", "Good"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(cbr::dcTitle(c.xml, 255), c.title);
  }
}

}  // namespace
