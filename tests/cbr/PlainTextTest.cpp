// Plain text carved where no other file is: real texts measured to their last
// byte before the NUL padding and typed by content, however many small ones;
// noise, short runs and text inside other files give nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ModuleTestUtil.h"
#include "TestModules.h"
#include "cbr/Scanner.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testcbr::bytesOf;
using testcbr::concat;
using testcbr::junk;

constexpr size_t kSector = 512;
// Junk placed ahead of each text: 4 sectors, 2048 bytes.
constexpr size_t kLead = 4 * kSector;

const std::string& textFiles() {
  // Static, so the script runs once per process; an empty path means it failed, which each test
  // asserts first.
  static const std::string path = testcbr::makeFilesOnce("make_text_files.sh");
  return path;
}

Bytes textFile(const std::string& name) { return testutil::readFile(textFiles() + "/" + name); }

Bytes padded(Bytes bytes) {
  // Rounds up to a whole sector with NUL bytes: 700 becomes 1024, and 512 stays 512.
  bytes.resize((bytes.size() + kSector - 1) / kSector * kSector, 0);
  return bytes;
}

// Runs the full scanner, with every registered module and the shipped patterns file, over the
// image fed from memory, and returns what the collector received.
std::vector<testcbr::Found> scan(const Bytes& image) {
  cbr::ModuleRegistry registry;
  cbr::registerFileModules(registry);
  testcbr::MemoryReader reader(image);
  cbr::Scanner scanner(reader, registry);
  testcbr::Collect collect;
  scanner.load(TOLVEX_SOURCE_DIR "/data/cbr.files", &collect);
  testcbr::feed(scanner, image);
  return collect.files;
}

TEST(PlainText, RealTextsMeasuredToTheirLastByteAndTyped) {
  ASSERT_FALSE(textFiles().empty()) << "make_text_files.sh failed";
  struct Case {
    const char* file;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"license.txt", "txt"}, {"accents.txt", "txt"}, {"latin1.txt", "txt"}, {"table.csv", "csv"},
      {"data.json", "json"},  {"mail.eml", "eml"},    {"stdio.h", "h"},      {"bisect.py", "py"},
      {"script.sh", "sh"},    {"strict.pm", "pl"},    {"system.log", "log"},
  };
  const Bytes photo = textFile("commented.jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes text = textFile(c.file);
    ASSERT_GT(text.size(), 500u);
    // Random bytes before, NUL padding to the sector's end, then another file.
    const Bytes image = padded(concat(concat(junk(kLead, 11), padded(text)), concat(photo, junk(8192, 12))));
    const std::vector<testcbr::Found> found = scan(image);
    // Where the text lies and its own length: what is recovered is its bytes, no padding.
    const std::vector<testcbr::Found> expected = {{kLead, text.size(), c.type},
                                                  {kLead + padded(text).size(), photo.size(), "jpeg"}};
    EXPECT_EQ(found, expected);
  }
}

TEST(PlainText, NotesFoundButNoiseShortRunsAndTextInsideOtherFilesNot) {
  ASSERT_FALSE(textFiles().empty()) << "make_text_files.sh failed";
  const std::string line = "Remember to water the plants on Tuesday.\n";
  struct Case {
    const char* label;
    std::function<Bytes()> make;
    std::vector<testcbr::Found> files;
  };
  // A line is 41 bytes: one line alone gives nothing, two lines (82 bytes) padded with NUL give a
  // txt at offset 0, and the same two lines followed directly by junk give nothing.
  const std::vector<Case> cases = {
      {"random bytes", [] { return junk(256 << 10, 5); }, {}},
      {"text in a picture's comment",
       [] { return padded(concat(junk(kLead, 6), concat(textFile("commented.jpg"), junk(4096, 7)))); },
       {{kLead, textFile("commented.jpg").size(), "jpeg"}}},
      {"a note shorter than a line", [&] { return concat(padded(bytesOf(line)), junk(4096, 8)); }, {}},
      {"a note of two lines", [&] { return concat(padded(bytesOf(line + line)), junk(4096, 8)); },
       {{0, 2 * line.size(), "txt"}}},
      {"a note ended by old binary bytes instead of padding",
       [&] { return concat(bytesOf(line + line), junk(4096, 8)); }, {}},
      {"three hundred notes, one per cluster",
       [&] {
         Bytes image;
         // Each 4096-byte cluster holds the two lines followed by 4096 - 82 = 4014 NUL bytes, so
         // every note is padded to its cluster's end.
         for (int i = 0; i < 300; ++i) image = concat(image, concat(bytesOf(line + line), Bytes(4096 - 2 * line.size(), 0)));
         return image;
       },
       [&] {
         std::vector<testcbr::Found> notes;
         // One note is expected at each cluster start, i * 4096, each 82 bytes long.
         for (uint64_t i = 0; i < 300; ++i) notes.push_back({i * 4096, 2 * line.size(), "txt"});
         return notes;
       }()},
      {"a thousand sectors of a few words then binary",
       [&] {
         Bytes image = junk(1000 * kSector, 9);
         // Overwrites the start of each junk sector with the line, so no run of text is longer
         // than 41 bytes before binary bytes follow.
         for (size_t at = 0; at < image.size(); at += kSector) std::copy(line.begin(), line.end(), image.begin() + at);
         return image;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(scan(padded(c.make())), c.files);
  }
}

// The run's end and the type, measured straight by the module; "" when it refuses.
TEST(PlainText, EndsAtTheFirstByteThatIsNoTextAndTypesByContent) {
  const std::string prose =
      "It was a bright cold day in April, and the clocks were striking thirteen. The wind blew dust along.\n";
  const std::string utf8 = "Grüße aus Köln, à bientôt.\nΚαλημέρα, привет.\n";
  // Longer than a sector: a shorter run must end in NUL padding to be taken.
  std::string page;
  while (page.size() < kSector) page += prose;
  // A semicolon-delimited table whose third heading has a semicolon inside quotes.
  const std::string rows = "date;item;\"price; net\"\n2021-01-02;tea;3\n2021-01-03;cake;4\n2021-01-04;milk;1\n";
  struct Case {
    const char* label;
    std::string text;
    // 0 stands for the whole text; otherwise it is the length at which the run must end.
    size_t size;
    const char* type;
  };
  // With UTF-8 first, "caf" is counted and the run stops at the Latin-1 byte, page.size() +
  // utf8.size() + 3. When Latin-1 starts the text, the later valid UTF-8 pair is taken too and the
  // whole text counts. A UTF-8 sequence cut by the window's end is left out, ending at
  // prose.size(), and ESC ends the run at page.size().
  const std::vector<Case> cases = {
      {"UTF-8 text, then a Latin-1 byte", page + utf8 + "caf\xE9 au lait\n", page.size() + utf8.size() + 3, "txt"},
      {"Latin-1 from its first accent on", "caf\xE9 " + prose + "\xC3\xA9t\xE9", 0, "txt"},
      {"UTF-8 character cut by the end of the window", prose + "\xE2\x82", prose.size(), "txt"},
      {"control byte", page + "\x1B[0m" + prose, page.size(), "txt"},
      {"JSON with brackets inside strings", "[{\"a\": \"]}\\\"[\"}, {\"b\": [1, 2]}]\n" + std::string(40, ' '), 0,
       "json"},
      {"JSON that never closes", "{\"a\": [1, 2, 3], \"b\": {\"c\": \"" + prose + "\"}\n", 0, "txt"},
      {"table with a quoted delimiter", rows, rows.size(), "csv"},
      {"prose with commas", prose + "First, second, third.\nOne, two, three.\nRed, green, blue.\n", 0, "txt"},
      {"mail from a mailbox file", "From a@b Mon Jan  1 00:00:00 2021\nReceived: from x\n\tby y\nSubject: hi\n\n" + prose,
       0, "eml"},
      {"header-like lines without a mail header", "Name: Anna\nCity: Bern\n\n" + prose, 0, "txt"},
      {"script for Python", "#!/usr/bin/env python3\n" + prose, 0, "py"},
      {"script for Perl", "#!/usr/bin/perl -w\n" + prose, 0, "pl"},
      {"C++ source", "#include <vector>\nnamespace app {\nint run();\n}\n" + prose, 0, "cpp"},
      {"C source", "/* demo */\n#include <stdio.h>\nint main(void) { return 0; }\n" + prose, 0, "c"},
      {"sentence that starts with from", "from the hills we came.\n" + prose, 0, "txt"},
      {"markup is left to the page module", "<notes>" + prose, 0, ""},
      {"shorter than the minimum", "Short note.\n", 0, ""},
      {"blanks only", std::string(300, ' ') + std::string(300, '\n'), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testcbr::Measured m = testcbr::measure("plaintext", bytesOf(c.text));
    // An empty expected type marks a case the module must refuse.
    ASSERT_EQ(m.accepted, std::string(c.type) != "");
    if (!m.accepted) continue;
    EXPECT_TRUE(m.checked);
    EXPECT_EQ(m.size, c.size ? c.size : c.text.size());
    EXPECT_EQ(m.type, c.type);
  }
}

}  // namespace
