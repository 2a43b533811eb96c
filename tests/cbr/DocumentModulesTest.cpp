// PDF, SQLite, 7-Zip and PSD files as their own tools write them, measured to
// their last byte with junk or another file after them; updates appended to a
// PDF, and the damage that must stop each measurement.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <map>
#include <regex>

#include "ModuleTestUtil.h"
#include "TestModules.h"
#include "cbr/Scanner.h"

namespace {

using testcbr::FoundFiles;
using testcbr::sha256;

using Bytes = std::vector<uint8_t>;
using testcbr::concat;
using testcbr::junk;

// Every file the tools write, by name, made once per test process.
const std::map<std::string, Bytes>& made() {
  // The lambda runs once, on the first call, so the tools run a single time however many tests
  // ask. If any step fails, the map stays empty, and each test's first assertion reports that.
  static const std::map<std::string, Bytes> files = [] {
    std::map<std::string, Bytes> result;
    testutil::TempDir dir;
    // /usr/bin goes first on PATH so the system's own tools are the ones run. With set -e, the
    // first command that fails ends the script with a non-zero status.
    const std::string script = "set -e; export PATH=/usr/bin:$PATH; cd '" + dir.path() + "'\n" + R"(
convert -size 40x30 -seed 3 plasma: -depth 8 page.png
img2pdf --title "Test Page" page.png -o titled.pdf
qpdf --object-streams=disable titled.pdf plain.pdf
qpdf --linearize titled.pdf linearized.pdf
qpdf --object-streams=generate titled.pdf xrefstream.pdf
qpdf --object-streams=disable --encrypt user owner 128 --use-aes=y -- titled.pdf encrypted.pdf
sqlite3 small.db "create table t(a, b); insert into t values(1, randomblob(20000)); create index i on t(a);"
sqlite3 wide.db "pragma page_size=65536; create table t(a); insert into t values(randomblob(100000));"
head -c 3000 /dev/urandom > random.bin
printf 'hello\n' > hello.txt
7z a -bd -bso0 plain.7z random.bin hello.txt
7z a -bd -bso0 -mhe=on -pSecret encrypted.7z random.bin hello.txt
convert -size 40x30 -seed 3 plasma: -compress none raw16.psd
convert -size 40x30 -seed 3 plasma: -depth 8 -compress RLE rle.psd
convert -size 40x30 -seed 3 plasma: -depth 8 -compress RLE psb:rle.psb
convert -size 40x30 -seed 3 plasma: -compress none psb:raw.psb
convert -size 40x30 -seed 3 plasma: -depth 8 -size 20x10 xc:red -compress RLE layered.psd
)";
    // Nothing is read after a failure, so no test sees a half-made set of files.
    if (testutil::run(script + " >/dev/null 2>&1") != 0) return result;
    // Only these outputs are kept. page.png, random.bin and hello.txt are just inputs to the other
    // commands.
    for (const char* name : {"titled.pdf", "plain.pdf", "linearized.pdf", "xrefstream.pdf", "encrypted.pdf", "small.db", "wide.db",
                             "plain.7z", "encrypted.7z", "raw16.psd", "rle.psd", "rle.psb", "raw.psb", "layered.psd"})
      result[name] = testutil::readFile(dir.file(name));
    return result;
  }();
  return files;
}

// Returns a copy. A name that was never made gives an empty vector, which the tests' ASSERT_FALSE
// checks turn into a failure.
Bytes file(const std::string& name) {
  auto it = made().find(name);
  return it == made().end() ? Bytes() : it->second;
}

// Copies the bytes one for one, so regex and rfind can search the PDF's text.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An update appended by hand as an editor appends one: a new Info object, a
// table for it, and a trailer chained to the one before.
Bytes appendUpdate(const Bytes& pdf, const std::string& title, const std::string& lineEnd) {
  // Every key is looked up in the whole file as it stands. The file's latest trailer and startxref
  // are the last matches, and those are the ones used.
  const std::string original = text(pdf);
  // The last match of a number after a key.
  const auto lastNumber = [&](const char* pattern) {
    const std::regex key(pattern);
    std::string value;
    for (auto it = std::sregex_iterator(original.begin(), original.end(), key); it != std::sregex_iterator(); ++it)
      value = (*it)[1];
    return value;
  };
  // The latest /Size is the next free object number, so it becomes the new Info object's number.
  // For example, /Size 8 gives "8 0 obj" and a new /Size 9.
  const std::string size = lastNumber(R"(/Size (\d+))");
  const std::string root = lastNumber(R"(/Root (\d+) 0 R)");
  // The previous startxref offset becomes the new trailer's /Prev, which chains this update to the
  // table before it.
  const std::string previous = lastNumber(R"(startxref\s+(\d+))");
  // If any key is missing, nothing is appended and the result is empty, which the tests assert
  // against.
  if (size.empty() || root.empty() || previous.empty()) return {};
  std::string update = size + " 0 obj\n<< /Title (" + title + ") >>\nendobj\n";
  // The xref keyword starts right after the new object's text, so its offset is the old length
  // plus that text's length.
  const size_t xref = original.size() + update.size();
  char entry[21];
  // Each cross-reference entry must be exactly 20 bytes: a 10-digit offset, a space, a 5-digit
  // generation, " n" and a space-newline (10+1+5+1+1+1+1). The extra byte in entry holds the
  // terminator. The offset is the old file size, where the new object starts.
  snprintf(entry, sizeof entry, "%010zu 00000 n \n", original.size());
  // Subsection "0 1" carries the free-list head, then a one-entry subsection for the new object
  // number.
  update += "xref\n0 1\n0000000000 65535 f \n" + size + " 1\n" + entry;
  // lineEnd is used only after %%EOF, so the cases can end a file in LF, CRLF or a bare CR.
  update += "trailer\n<< /Size " + std::to_string(std::stoul(size) + 1) + " /Root " + root + " 0 R /Info " + size +
            " 0 R /Prev " + previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF" + lineEnd;
  return concat(pdf, testcbr::bytesOf(update));
}

// The hand-made updates are only as good as the format rules they follow: the
// real tool must read them, title and all.
TEST(DocumentModules, HandMadeUpdatesAreReadByQpdf) {
  ASSERT_FALSE(made().empty()) << "a tool failed to make the files";
  testutil::TempDir dir;
  const std::string path = dir.file("updated.pdf");
  // The second update's /Prev points at the first update's table, and the first's /Prev points at
  // the table of plain.pdf.
  testutil::writeFile(path, appendUpdate(appendUpdate(file("plain.pdf"), "First Update", "\n"), "Second Title", "\r\n"));
  int status = -1;
  // Exit status 0 from qpdf --check means qpdf read every table and object in the chain.
  const std::string check = testutil::capture("PATH=/usr/bin:$PATH qpdf --check '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  const std::string info = testutil::capture("PATH=/usr/bin:$PATH qpdf --show-object=trailer '" + path + "' 2>&1");
  // /Prev appears only in the hand-written trailers, so finding it shows qpdf took the last
  // appended trailer as current.
  EXPECT_NE(info.find("/Prev"), std::string::npos) << info;
}

// One measurement: file followed by after is measured by module. size, type and name are the
// expected results and are compared only when accepted is true.
struct Case {
  const char* label;
  const char* module;
  Bytes file;
  Bytes after;
  bool accepted;
  uint64_t size;
  const char* type;
  const char* name;
};

// ASSERT_* returns from this function, so the first wrong acceptance or empty file skips the
// remaining cases.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.file.empty());
    // The bytes after the file must never be counted into it. Each accepted case expects exactly
    // the file's own length.
    const testcbr::Measured m = testcbr::measure(c.module, concat(c.file, c.after));
    ASSERT_EQ(m.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(m.checked);
      EXPECT_EQ(m.size, c.size);
      EXPECT_EQ(m.type, c.type);
      EXPECT_EQ(m.name, c.name);
    }
  }
}

TEST(DocumentModules, PdfEndsAtItsLastUpdateAndNotInTheNextFile) {
  ASSERT_FALSE(made().empty()) << "a tool failed to make the files";
  const Bytes plain = file("plain.pdf");
  const Bytes linearized = file("linearized.pdf");
  const Bytes once = appendUpdate(plain, "First Update", "\n");
  const Bytes twice = appendUpdate(once, "Second Title", "\r\n");
  const Bytes crOnly = appendUpdate(plain, "Mac Title", "\r");
  ASSERT_FALSE(twice.empty());
  // The second update without its last line: the file ends with the first.
  const Bytes cutUpdate(twice.begin(), twice.end() - 8);
  // The first half is padded with zeros to the next multiple of 512 before the whole file follows.
  // For example, half of 2600 is 1300, which rounds up to 1536.
  Bytes halfThenWhole(linearized.begin(), linearized.begin() + linearized.size() / 2);
  halfThenWhole.resize((halfThenWhole.size() + 511) / 512 * 512, 0);
  halfThenWhole = concat(halfThenWhole, linearized);
  // The last startxref names an object that is no cross-reference section.
  std::string wrongXref = text(plain);
  // last is the position of the final startxref in plain.pdf. pastEnd reuses it because it starts
  // from the same text.
  const size_t last = wrongXref.rfind("startxref");
  wrongXref.replace(last, wrongXref.size() - last, "startxref\n15\n%%EOF\n");
  std::string pastEnd = text(plain);
  // 99999999 lies far beyond the end of this small file and its junk.
  pastEnd.replace(last, pastEnd.size() - last, "startxref\n99999999\n%%EOF\n");

  // The cross-reference stream and encrypted cases expect an empty name. The other accepted cases
  // expect the title from the latest Info object.
  runCases({
      {"plain", "pdf", plain, junk(70000), true, plain.size(), "pdf", "Test Page"},
      {"as img2pdf writes it", "pdf", file("titled.pdf"), junk(3000), true, file("titled.pdf").size(), "pdf", "Test Page"},
      // Its first end names offset 0; the title sits behind the first page's table.
      {"linearized", "pdf", linearized, junk(70000), true, linearized.size(), "pdf", "Test Page"},
      {"linearized, the same file right after", "pdf", linearized, linearized, true, linearized.size(), "pdf",
       "Test Page"},
      {"cross-reference stream", "pdf", file("xrefstream.pdf"), junk(5000), true, file("xrefstream.pdf").size(), "pdf",
       ""},
      {"encrypted", "pdf", file("encrypted.pdf"), junk(3000), true, file("encrypted.pdf").size(), "pdf", ""},
      {"two updates, CR LF at the end, another PDF after", "pdf", twice, plain, true, twice.size(), "pdf",
       "Second Title"},
      {"update ending in CR", "pdf", crOnly, Bytes(600, 0), true, crOnly.size(), "pdf", "Mac Title"},
      {"second update cut short", "pdf", cutUpdate, {}, true, once.size(), "pdf", "First Update"},
      {"startxref names an object", "pdf", testcbr::bytesOf(wrongXref), junk(100), false, 0, "", ""},
      {"startxref past the end", "pdf", testcbr::bytesOf(pastEnd), junk(100), false, 0, "", ""},
      {"first half", "pdf", Bytes(plain.begin(), plain.begin() + plain.size() / 2), {}, false, 0, "", ""},
      // The second file's last offsets name the first-page table of the first.
      {"first half, the same file after it at a sector", "pdf", halfThenWhole, {}, false, 0, "", ""},
  });
}

TEST(DocumentModules, SqliteSevenZipAndPsdMeasuredFromTheirHeaders) {
  ASSERT_FALSE(made().empty()) << "a tool failed to make the files";
  const Bytes db = file("small.db");
  // A writer before 2010 left the page count stale: the change counter moved on.
  Bytes staleCount = db;
  // Offset 92 holds SQLite's big-endian "version-valid-for" number, and 95 is its low byte. Once
  // it no longer equals the change counter at 24, the page count at 28 may not be trusted, and the
  // database must be refused.
  staleCount[95] ^= 1;
  const Bytes archive = file("plain.7z");
  Bytes badStart = archive;
  badStart[20] ^= 1;  // the next header's size, under the start header's CRC
  Bytes badHeader = archive;
  // The last byte lies in the end header, so its stored CRC no longer matches.
  badHeader.back() ^= 1;
  const Bytes rle = file("rle.psd");
  Bytes deflated = rle;
  // Where the picture data begins in this file: after the three sections.
  size_t at = 26;
  for (int section = 0; section < 3; ++section)
    at += 4 + (uint32_t{rle[at]} << 24 | uint32_t{rle[at + 1]} << 16 | uint32_t{rle[at + 2]} << 8 | rle[at + 3]);
  // The picture data opens with a 2-byte big-endian compression code, so at+1 is its low byte. The
  // assertion confirms run-length (1) before it is changed to 2.
  ASSERT_EQ(deflated[at + 1], 1);
  deflated[at + 1] = 2;

  // In each refused case, size, type and name are zeros and empty strings, which runCases never
  // compares.
  runCases({
      {"sqlite", "sqlite", db, junk(70000), true, db.size(), "sqlite", ""},
      {"sqlite, 64 KiB pages", "sqlite", file("wide.db"), junk(70000), true, file("wide.db").size(), "sqlite", ""},
      {"sqlite, stale page count", "sqlite", staleCount, junk(70000), false, 0, "", ""},
      {"sqlite, last page missing", "sqlite", Bytes(db.begin(), db.end() - 4096), {}, false, 0, "", ""},
      {"7z", "7z", archive, junk(70000), true, archive.size(), "7z", ""},
      {"7z, encrypted header", "7z", file("encrypted.7z"), junk(700), true, file("encrypted.7z").size(), "7z", ""},
      {"7z, start header damaged", "7z", badStart, junk(700), false, 0, "", ""},
      {"7z, end header damaged", "7z", badHeader, junk(700), false, 0, "", ""},
      {"7z, end header missing", "7z", Bytes(archive.begin(), archive.end() - 10), {}, false, 0, "", ""},
      {"psd, raw 16 bits", "psd", file("raw16.psd"), junk(70000), true, file("raw16.psd").size(), "psd", ""},
      {"psd, run lengths", "psd", rle, junk(70000), true, rle.size(), "psd", ""},
      {"psd, two layers", "psd", file("layered.psd"), junk(7000), true, file("layered.psd").size(), "psd", ""},
      {"psb, run lengths", "psd", file("rle.psb"), junk(7000), true, file("rle.psb").size(), "psd", ""},
      {"psb, raw", "psd", file("raw.psb"), junk(7000), true, file("raw.psb").size(), "psd", ""},
      {"psd, deflated picture", "psd", deflated, junk(7000), false, 0, "", ""},
      {"psd, last row missing", "psd", Bytes(rle.begin(), rle.end() - 10), {}, false, 0, "", ""},
  });
}

// Through the shipped pattern file: each at a sector boundary with junk
// between, found whole and typed, and nothing else found.
TEST(DocumentModules, DeepScanFindsEachWhole) {
  ASSERT_FALSE(made().empty()) << "a tool failed to make the files";
  // offset is filled in as each file is laid into the image, and is then used to look up what the
  // scan found there.
  struct Placed {
    const char* file;
    const char* type;
    uint64_t offset = 0;
  };
  std::vector<Placed> placed = {{"linearized.pdf", "pdf"}, {"plain.pdf", "pdf"}, {"small.db", "sqlite"},
                                {"plain.7z", "7z"},        {"rle.psd", "psd"},   {"raw.psb", "psd"}};
  // The image begins with a sector and a half of junk... no: with 1024 bytes of junk, so no file
  // sits at offset 0.
  Bytes image = junk(1024, 1);
  uint32_t seed = 2;
  for (Placed& p : placed) {
    p.offset = image.size();
    const Bytes bytes = file(p.file);
    ASSERT_FALSE(bytes.empty()) << p.file;
    image.insert(image.end(), bytes.begin(), bytes.end());
    // Pads to the next 512-byte boundary, then adds 1024 more junk bytes. For example, an image of
    // 5000 bytes gets 120 + 1024 = 1144, and the next file starts at 6144. A new seed each time
    // makes every gap differ.
    const Bytes gap = junk((512 - image.size() % 512) % 512 + 1024, ++seed);
    image.insert(image.end(), gap.begin(), gap.end());
  }
  const FoundFiles found = testcbr::scanWithShippedPatterns(image);
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.file);
    const Bytes bytes = file(p.file);
    // Results are matched only by start offset. Type and size are checked after that.
    auto it = std::find_if(found.files.begin(), found.files.end(), [&](const FoundFile& f) { return f.offset == p.offset; });
    ASSERT_NE(it, found.files.end());
    EXPECT_EQ(it->type(), p.type);
    // A wrong size stops this file's checks before hashing a range that may not be its bytes.
    ASSERT_EQ(it->size, bytes.size());
    EXPECT_EQ(sha256(image.data() + it->offset, it->size), sha256(bytes.data(), bytes.size()));
  }
  // With one match per file checked above, an equal count means the scan found nothing else in the
  // junk.
  EXPECT_EQ(found.files.size(), placed.size());
}

}  // namespace
