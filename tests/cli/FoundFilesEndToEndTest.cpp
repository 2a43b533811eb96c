// Files found by their content, through the real tvx: a camera card filled
// with real pictures, documents, music and videos is quick-formatted, or loses
// every structure it had; the scan still finds the files, the listing shows
// them in folders by type with what their formats tell, and the recovery
// gives every one back whole.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// Every file put on the card, the folder its type belongs in, and the name
// its format gives it ("" when it has none, so its first sector names it).
struct Placed {
  const char* file;
  const char* folder;
  const char* name;
  const char* type;
};
const Placed kPlaced[] = {
    {"photo.jpg", "Pictures/JPEG", "", "jpeg"},
    {"restart.jpg", "Pictures/JPEG", "", "jpeg"},
    {"pic.png", "Pictures/PNG", "", "png"},
    {"pic.gif", "Pictures/GIF", "", "gif"},
    {"pic.bmp", "Pictures/BMP", "", "bmp"},
    {"le.tif", "Pictures/TIFF", "", "tiff"},
    {"be.tif", "Pictures/TIFF", "", "tiff"},
    {"plain.zip", "Archives/ZIP", "", "zip"},
    {"descriptor.zip", "Archives/ZIP", "", "zip"},
    {"zip64.zip", "Archives/ZIP", "", "zip"},
    {"tool.jar", "Archives/Java Archives", "", "jar"},
    {"Docs.arj", "Archives/ARJ", "Docs", "arj"},
    {"tone.mp3", "Music/MP3", "Test Tone", "mp3"},
    {"tone23.mp3", "Music/MP3", "A Longer Version One Title", "mp3"},
    {"sound.wav", "Music/WAV", "", "wav"},
    {"audio.wma", "Music/WMA", "Wma Title", "wma"},
    {"clip.avi", "Video/AVI", "", "avi"},
    {"clip.mp4", "Video/MP4", "", "mp4"},
    {"clip.mov", "Video/MOV", "", "mov"},
    {"clip.wmv", "Video/WMV", "Clip", "wmv"},
    {"clip.mxf", "Video/MXF", "", "mxf"},
    {"sheet.xls", "Documents/Excel", "", "xls"},
    {"setup.msi", "Documents/Other Office", "Installation Database", "msi"},
    {"report.docx", "Documents/Word", "Quarterly Report & Plan", "docx"},
    {"notes.odt", "Documents/OpenDocument", "Meeting Notes", "odt"},
    {"book.epub", "Documents/EPUB", "A Short Book", "epub"},
};

std::string sha256(const std::vector<uint8_t>& bytes) {
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
  std::string text(sum);
  g_free(sum);
  return text;
}

std::string fileHash(const std::string& path) { return sha256(testutil::readFile(path)); }

// Relative path -> content hash of every file below root.
std::map<std::string, std::string> hashTree(const std::string& root) {
  std::map<std::string, std::string> hashes;
  if (!fs::is_directory(root)) return hashes;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) hashes[fs::relative(entry.path(), root).string()] = fileHash(entry.path().string());
  return hashes;
}

TvxRun tvx(const std::string& workDir, const std::string& args) {
  return runTvx(workDir, "--quiet " + args, "LC_ALL=C.UTF-8 TZ=UTC LANGUAGE=");
}

// The lines of a listing or report that start with an entry's name.
std::vector<std::string> linesOf(const std::string& text, const std::string& name) {
  std::vector<std::string> lines;
  for (size_t at = text.find("\n" + name + " "); at != std::string::npos; at = text.find("\n" + name + " ", at + 1))
    lines.push_back(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
  return lines;
}

// The entry lines of one folder's block in a listing.
std::vector<std::string> blockOf(const std::string& text, const std::string& folder) {
  std::vector<std::string> lines;
  const std::string heading = "\nDirectory of " + folder + "\n\n";
  const size_t start = text.find(heading);
  if (start == std::string::npos) return lines;
  for (size_t at = start + heading.size(); at < text.size() && text[at] != '\t' && text[at] != '\n';) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The made files and the two disks, shared by every case.
struct Card {
  testutil::TempDir dir;
  std::string files = dir.file("files");
  std::string card = dir.file("card.img");
  std::string wiped = dir.file("wiped.img");
  std::map<std::string, std::string> hashes;  // placed file -> hash
};

class FoundFilesEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    card_ = std::make_unique<Card>();
    std::string names;
    for (const Placed& p : kPlaced) names += std::string(" ") + p.file;
    ASSERT_EQ(testutil::run("sh '" + testutil::fixture("make_found_card.sh") + "' '" + card_->dir.path() + "'" + names +
                            " >/dev/null 2>&1"),
              0);
    for (const Placed& p : kPlaced) card_->hashes[p.file] = fileHash(card_->files + "/" + p.file);
  }
  static void TearDownTestSuite() { card_.reset(); }

  // Recovers the found files of image into work_/name and checks that every
  // placed file came back whole, in its folder, named from its format or
  // from the sector where it lies on the image.
  void expectEveryFileRecovered(const std::string& image, const std::string& name) {
    const std::string imageHash = fileHash(image);
    TvxRun run = tvx(work_.path(), "recover '" + image + "' --fs found --to " + name);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "./" + name + "\n./" + name + ".txt\n");
    const std::map<std::string, std::string> got = hashTree(work_.file(name));
    // Each file once, and nothing cut from inside another or from the volume's own structures.
    EXPECT_EQ(got.size(), std::size(kPlaced)) << ::testing::PrintToString(got);
    const std::vector<uint8_t> imageBytes = testutil::readFile(image);
    for (const Placed& p : kPlaced) {
      SCOPED_TRACE(p.file);
      const std::string& hash = card_->hashes.at(p.file);
      std::string path;
      for (const auto& [recovered, recoveredHash] : got)
        if (recoveredHash == hash) path = recovered;
      ASSERT_NE(path, "") << "not recovered whole";
      const std::string folder = path.substr(0, path.rfind('/'));
      const std::string file = path.substr(path.rfind('/') + 1);
      EXPECT_EQ(folder, p.folder);
      const std::string extension = std::string(".") + p.type;
      ASSERT_GT(file.size(), extension.size());
      ASSERT_EQ(file.substr(file.size() - extension.size()), extension);
      std::string stem = file.substr(0, file.size() - extension.size());
      if (*p.name) {
        // Files that share a name are told apart on the Destination by a number.
        if (stem != p.name) {
          EXPECT_EQ(stem.rfind(std::string(p.name) + "-", 0), 0u) << file;
        }
      } else {
        // Unnamed: the first sector, which must hold the file.
        ASSERT_EQ(stem.find_first_not_of("0123456789"), std::string::npos) << file;
        const uint64_t offset = std::stoull(stem) * 512;
        const size_t size = testutil::readFile(card_->files + "/" + p.file).size();
        ASSERT_LE(offset + size, imageBytes.size());
        EXPECT_EQ(sha256(std::vector<uint8_t>(imageBytes.begin() + offset, imageBytes.begin() + offset + size)), hash);
      }
    }
    // The report lists each file in its folder's block; nothing failed.
    const std::vector<uint8_t> bytes = testutil::readFile(work_.file(name + ".txt"));
    const std::string report(bytes.begin(), bytes.end());
    EXPECT_EQ(report.rfind("Recovered Selected Files Report\n", 0), 0u);
    for (const char* heading : {"/Pictures/JPEG", "/Music/MP3", "/Video/AVI", "/Documents/Excel"})
      EXPECT_NE(report.find(std::string("\nDirectory of ") + heading + "\n\n"), std::string::npos) << heading;
    EXPECT_EQ(report.find("(recovered with errors)"), std::string::npos) << report;
    EXPECT_NE(report.find(" - " + std::to_string(got.size()) + " file(s)"), std::string::npos) << report;
    EXPECT_EQ(fileHash(image), imageHash);  // the Source is only read
  }

  static std::unique_ptr<Card> card_;
  testutil::TempDir work_;
};
std::unique_ptr<Card> FoundFilesEndToEnd::card_;

TEST_F(FoundFilesEndToEnd, QuickFormattedCardListsAndRecoversEveryFileByType) {
  TvxRun scan = tvx(work_.path(), "scan '" + card_->card + "'");
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("\nfound  Found Files        Raw Sectors   "), std::string::npos) << scan.out;

  TvxRun ls = tvx(work_.path(), "ls '" + card_->card + "' --fs found");
  ASSERT_EQ(ls.status, 0) << ls.err;
  for (const char* heading : {"/Pictures", "/Pictures/TIFF", "/Archives/ZIP", "/Music/WMA", "/Video/MXF"})
    EXPECT_NE(ls.out.find(std::string("\nDirectory of ") + heading + "\n\n"), std::string::npos) << heading;
  // Titles name the files; the three archives have no title and keep the name of their place, and the
  // time of their first entry.
  EXPECT_EQ(linesOf(ls.out, "Test Tone.mp3").size(), 1u) << ls.out;
  EXPECT_EQ(linesOf(ls.out, "Clip.wmv").size(), 1u) << ls.out;
  EXPECT_EQ(linesOf(ls.out, "Quarterly Report & Plan.docx").size(), 1u) << ls.out;
  const std::vector<std::string> zips = blockOf(ls.out, "/Archives/ZIP");
  ASSERT_EQ(zips.size(), 3u) << ls.out;
  for (const std::string& line : zips) {
    EXPECT_EQ(line.find_first_not_of("0123456789"), line.find(".zip ")) << line;
    EXPECT_NE(line.find(" 03/04/2021 05:06:08am"), std::string::npos) << line;
    EXPECT_NE(line.find("Valid"), std::string::npos) << line;
  }
  const std::string size = std::to_string(testutil::readFile(card_->files + "/tone.mp3").size());
  EXPECT_NE(linesOf(ls.out, "Test Tone.mp3")[0].find(" " + size + " "), std::string::npos);

  expectEveryFileRecovered(card_->card, "card");
}

TEST_F(FoundFilesEndToEnd, DiskWithEveryStructureWipedGivesEveryFileBack) {
  TvxRun scan = tvx(work_.path(), "scan '" + card_->wiped + "'");
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("\nfound  Found Files"), std::string::npos) << scan.out;
  expectEveryFileRecovered(card_->wiped, "wiped");
}

TEST_F(FoundFilesEndToEnd, SavedScanKeepsTheFoundFiles) {
  TvxRun saved = tvx(work_.path(), "ls '" + card_->card + "' --fs found --save scan.bin");
  ASSERT_EQ(saved.status, 0) << saved.err;
  TvxRun loaded = tvx(work_.path(), "ls '" + card_->card + "' --load scan.bin --sectors 0 --fs found");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  // Everything but the date line of the header.
  auto body = [](const std::string& text) { return text.substr(text.find("\nID: ")); };
  EXPECT_EQ(body(loaded.out), body(saved.out));
}

TEST_F(FoundFilesEndToEnd, InformationFilterWordsAndRefusals) {
  TvxRun info = tvx(work_.path(), "info '" + card_->card + "' --fs found 'Music/MP3/Test Tone.mp3'");
  ASSERT_EQ(info.status, 0) << info.err;
  const std::string size = std::to_string(testutil::readFile(card_->files + "/tone.mp3").size());
  EXPECT_EQ(info.out.rfind("Name:\t\tTest Tone.mp3\nAddress:\t", 0), 0u) << info.out;
  EXPECT_NE(info.out.find("\nSize:\t\t" + size + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\nLink:\t\tGOOD\n"), std::string::npos) << info.out;

  // Only sector errors tell found files apart; none here.
  TvxRun errors = tvx(work_.path(), "recover '" + card_->card + "' --fs found --only errors --to none");
  EXPECT_EQ(errors.status, 1) << errors.err;
  EXPECT_NE(errors.err.find("nothing was recovered"), std::string::npos) << errors.err;

  const std::string empty = work_.file("empty.img");
  ASSERT_EQ(testutil::run("truncate -s 1M '" + empty + "'"), 0);
  struct Case {
    std::string args;
    int status;
    std::string errorPart;
  };
  const Case cases[] = {
      {"ls '" + card_->card + "' --fs found --only deleted", 2, "--only deleted: does not apply"},
      {"view '" + card_->card + "' --fs found --component boot", 1, "Found Files have no structures to view."},
      {"ls '" + empty + "' --fs found", 1, "No files were found by their content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TvxRun run = tvx(work_.path(), c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
