// The containers phones, cameras and encoders write today, as the real tools
// write them: measured to their last byte whatever follows them, typed by what
// the container says it holds, and found by the shipped patterns in a raw image.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>

#include "HandBuilt.h"
#include "ModuleTestUtil.h"
#include "TestModules.h"
#include "cbr/Scanner.h"

namespace {

using testcbr::FoundFiles;
using testcbr::sha256;

using testcbr::Bytes;
using testcbr::concat;
using testcbr::junk;
using testcbr::measure;

const std::string& mediaFiles() {
  static const std::string path = testcbr::makeFilesOnce("make_media_files.sh");
  return path;
}

Bytes mediaFile(const std::string& name) {
  if (mediaFiles().empty()) return {};
  return testutil::readFile(mediaFiles() + "/" + name);
}

// What half of a file gives: no file, or (where the format has no closing
// record to miss) the whole frames or clusters that lie in that half.
enum class Cut { Rejected, WholePart };

struct Case {
  const char* file;
  const char* module;
  const char* type;
  Cut cut;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"pic.heic", "mov", "heic", Cut::Rejected},     {"pic.avif", "mov", "avif", Cut::Rejected},
      {"clip.mp4", "mov", "mp4", Cut::Rejected},      {"fast.mp4", "mov", "mp4", Cut::Rejected},
      {"tone.m4a", "mov", "m4a", Cut::Rejected},      {"clip.3gp", "mov", "3gp", Cut::Rejected},
      {"clip.mov", "mov", "mov", Cut::Rejected},      {"pic.webp", "riff", "webp", Cut::Rejected},
      {"clip.mkv", "mkv", "mkv", Cut::Rejected},      {"clip.webm", "mkv", "webm", Cut::Rejected},
      {"live.webm", "mkv", "webm", Cut::WholePart},   {"tone.flac", "flac", "flac", Cut::Rejected},
      {"tone24.flac", "flac", "flac", Cut::Rejected}, {"piped.flac", "flac", "flac", Cut::WholePart},
      {"noise.flac", "flac", "flac", Cut::Rejected},  {"frag.mp4", "mov", "mp4", Cut::Rejected},
      {"tone.ogg", "ogg", "ogg", Cut::Rejected},      {"tone.opus", "ogg", "opus", Cut::Rejected},
      {"tone.oga", "ogg", "oga", Cut::Rejected},      {"clip.ogv", "ogg", "ogv", Cut::Rejected},
  };
  return all;
}

// Followed by junk, by junk that opens like a filler element of Matroska, or
// by a second copy of itself (the next file of the same kind, written right
// after it), the file still ends where it ends; cut in half, it is not taken
// for whole.
TEST(ModernMedia, MeasuredToTheLastByteWhateverFollows) {
  ASSERT_FALSE(mediaFiles().empty()) << "make_media_files.sh failed";
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = mediaFile(c.file);
    ASSERT_GT(bytes.size(), 400u);
    const Bytes voidElement = {0xEC, 0x84, 0, 0, 0, 0};
    for (const Bytes& after : {junk(70000), concat(voidElement, junk(100)), bytes}) {
      const testcbr::Measured m = measure(c.module, concat(bytes, after));
      EXPECT_TRUE(m.checked);
      ASSERT_TRUE(m.accepted);
      EXPECT_EQ(m.size, bytes.size());
      EXPECT_EQ(m.type, c.type);
    }
    const Bytes half(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    const testcbr::Measured cut = measure(c.module, half);
    if (c.cut == Cut::Rejected) {
      EXPECT_FALSE(cut.accepted);
    } else {
      ASSERT_TRUE(cut.accepted);
      EXPECT_GT(cut.size, 0u);
      EXPECT_LE(cut.size, half.size());
    }
  }
}

// One changed byte in the middle of a stream whose pages or frames carry a
// checksum: the stream does not reach past it.
TEST(ModernMedia, DamageInsideChecksummedStreamsIsNoEnd) {
  ASSERT_FALSE(mediaFiles().empty());
  for (const char* file : {"tone.flac", "tone24.flac", "piped.flac", "tone.ogg", "tone.opus", "clip.ogv"}) {
    SCOPED_TRACE(file);
    Bytes bytes = mediaFile(file);
    ASSERT_FALSE(bytes.empty());
    const size_t at = bytes.size() * 2 / 3;
    bytes[at] ^= 0x10;
    const testcbr::Measured m = measure(std::string(file).find("flac") != std::string::npos ? "flac" : "ogg",
                                        concat(bytes, junk(5000)));
    if (m.accepted) {
      EXPECT_LE(m.size, at);
    }
    // Only a stream of unknown length has a clean end before the damage.
    EXPECT_EQ(m.accepted, std::string(file) == "piped.flac");
  }
}

Bytes box(const std::string& type, const Bytes& body) {
  Bytes b;
  testcbr::appendBe(b, 8 + body.size(), 4);
  testcbr::append(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes ftyp(const std::string& major, const std::vector<std::string>& compatible) {
  Bytes body;
  testcbr::append(body, major);
  testcbr::appendBe(body, 0, 4);
  for (const std::string& brand : compatible) testcbr::append(body, brand);
  return box("ftyp", body);
}

// The type comes from the major brand, or from the compatible brands when the
// major one only names the edition of the box format.
TEST(ModernMedia, IsoMediaTypedByBrand) {
  struct Brand {
    std::string major;
    std::vector<std::string> compatible;
    const char* type;
  };
  const std::vector<Brand> brands = {
      {"mif1", {"mif1", "hvc1"}, "heic"},   {"mif1", {"mif1", "miaf", "avif"}, "avif"},
      {"msf1", {"msf1", "hevc"}, "heic"},   {"heix", {"mif1"}, "heic"},
      {"avis", {"msf1", "avif"}, "avif"},   {"M4B ", {"M4A ", "isom"}, "m4a"},
      {"isom", {"isom", "M4A "}, "m4a"},    {"3g2a", {"3g2a"}, "3gp"},
      {"qt  ", {"qt  "}, "mov"},            {"isom", {"isom", "iso2", "avc1", "mp41"}, "mp4"},
      {"mp42", {"mp42", "isom"}, "mp4"},    {"dash", {"iso6", "mp41"}, "mp4"},
  };
  for (const Brand& b : brands) {
    SCOPED_TRACE(b.major);
    const Bytes file =
        concat(concat(ftyp(b.major, b.compatible), box("meta", Bytes(300, 0))), box("mdat", Bytes(2000, 0x5A)));
    const testcbr::Measured m = measure("mov", concat(file, junk(3000)));
    ASSERT_TRUE(m.accepted);
    EXPECT_EQ(m.size, file.size());
    EXPECT_EQ(m.type, b.type);
  }
  // Under a kilobyte, a brand followed by padding alone is no file.
  const Bytes padding = concat(ftyp("M4A ", {"M4A ", "isom"}), box("free", Bytes(200, 0)));
  EXPECT_FALSE(measure("mov", concat(padding, junk(3000))).accepted);
}

// Laid at sector boundaries with junk between them, every file is found by the
// shipped patterns at its place, whole and typed, and nothing else is.
TEST(ModernMedia, FoundWholeInARawImageByTheShippedPatterns) {
  ASSERT_FALSE(mediaFiles().empty());
  constexpr size_t kSector = 512;
  Bytes image = junk(3 * kSector, 1);
  std::vector<std::pair<uint64_t, Bytes>> placed;
  uint32_t seed = 2;
  for (const Case& c : cases()) {
    Bytes bytes = mediaFile(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    placed.emplace_back(image.size(), bytes);
    image.insert(image.end(), bytes.begin(), bytes.end());
    const size_t gap = (kSector - image.size() % kSector) % kSector + kSector * (1 + seed % 3);
    const Bytes between = junk(gap, ++seed);
    image.insert(image.end(), between.begin(), between.end());
  }
  const FoundFiles found = testcbr::scanWithShippedPatterns(image);

  for (size_t i = 0; i < placed.size(); ++i) {
    const uint64_t offset = placed[i].first;
    const auto& bytes = placed[i].second;
    SCOPED_TRACE(cases()[i].file);
    auto it =
        std::find_if(found.files.begin(), found.files.end(), [&](const FoundFile& f) { return f.offset == offset; });
    ASSERT_NE(it, found.files.end());
    EXPECT_EQ(it->size, bytes.size());
    EXPECT_EQ(it->type(), cases()[i].type);
    ASSERT_LE(it->offset + it->size, image.size());
    EXPECT_EQ(sha256(image.data() + it->offset, it->size), sha256(bytes.data(), bytes.size()));
  }
  for (const FoundFile& f : found.files) {
    const bool known = std::any_of(placed.begin(), placed.end(), [&](const auto& p) { return p.first == f.offset; });
    EXPECT_TRUE(known) << "unexpected " << f.type() << " at " << f.offset << " size " << f.size;
  }
}

}  // namespace
