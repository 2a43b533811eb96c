// Content made to look like a file start in sector after sector: the found
// files and the reading the scan does must stay in proportion to the Source.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestModules.h"
#include "cbr/ModuleRegistry.h"
#include "cbr/Scanner.h"
#include "support/TestUtil.h"

namespace {

constexpr size_t kSector = 512;
constexpr size_t kImage = 1 << 20;

// Counts what the scan reads through it, so that "linear" can be checked without a clock.
class CountingReader : public testcbr::MemoryReader {
 public:
  using MemoryReader::MemoryReader;
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    bytesRead += length;
    return MemoryReader::read(offset, buffer, length);
  }
  uint64_t bytesRead = 0;
};

void putLe32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void putText(std::vector<uint8_t>& image, size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), image.begin() + static_cast<long>(at));
}

// Filler that holds no signature: lower-case words and line ends.
std::vector<uint8_t> prose(size_t bytes) {
  const std::string words = "the quick brown fox jumps over the lazy dog\n";
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(words[i % words.size()]);
  return out;
}

// An archive zip writes to a pipe (data descriptors, no sizes to trust), of
// stored members that each take exactly 8 KiB, so every member's local header
// starts on a sector of its own.
std::vector<uint8_t> streamingZip(const testutil::TempDir& dir) {
  const size_t members = kImage / 8192;
  std::string names;
  for (size_t i = 0; i < members; ++i) {
    const std::string name = "m" + std::to_string(1000 + i);  // five-byte names
    testutil::writeFile(dir.file(name), prose(8192 - 30 - name.size() - 16));
    names += " " + name;
  }
  EXPECT_EQ(testutil::run("cd '" + dir.path() + "' && zip -q -0 -X -" + names + " | cat > stream.zip"), 0);
  return testutil::readFile(dir.file("stream.zip"));
}

// "<html>" at the start of every sector and never a closing tag.
std::vector<uint8_t> unclosedPages(const testutil::TempDir&) {
  std::vector<uint8_t> image = prose(kImage);
  for (size_t at = 0; at < kImage; at += kSector) putText(image, at, "<html><body>");
  return image;
}

// A 512-byte "ftyp" atom in every sector: each one opens a file of its own
// that holds nothing but its brand.
std::vector<uint8_t> atomInEverySector(const testutil::TempDir&) {
  std::vector<uint8_t> image(kImage, 0);
  for (size_t at = 0; at < kImage; at += kSector) {
    putText(image, at, std::string("\0\0\x02\0ftypisom\0\0\0\0isom", 20));
  }
  return image;
}

// A 512-byte "skip" atom in every sector: from any of them the atoms run to the end.
std::vector<uint8_t> skipAtomInEverySector(const testutil::TempDir&) {
  std::vector<uint8_t> image(kImage, 0);
  for (size_t at = 0; at < kImage; at += kSector) putText(image, at, std::string("\0\0\x02\0skip", 8));
  return image;
}

// A RIFF header of a 256 KiB WAVE in every sector.
std::vector<uint8_t> riffInEverySector(const testutil::TempDir&) {
  std::vector<uint8_t> image(kImage, 0);
  for (size_t at = 0; at < kImage; at += kSector) {
    putText(image, at, "RIFF....WAVEfmt ");
    putLe32(image, at + 4, (256 << 10) - 8);
  }
  return image;
}

struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>(const testutil::TempDir&)> make;
  // How many files of each type the content really holds.
  std::map<std::string, size_t> files;
};

TEST(HostileContent, FoundFilesAndReadingStayInProportionToTheSource) {
  const std::vector<HostileCase> cases = {
      {"streaming zip with a member on every 16th sector", streamingZip, {{"zip", 1}}},
      {"<html> in every sector without an end", unclosedPages, {}},
      {"ftyp atom in every sector", atomInEverySector, {}},
      {"skip atom in every sector", skipAtomInEverySector, {{"mov", 1}}},
      {"RIFF in every sector", riffInEverySector, {{"wav", 4}}},
  };
  cbr::ModuleRegistry registry;
  cbr::registerFileModules(registry);
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    std::vector<uint8_t> image = c.make(dir);
    ASSERT_GE(image.size(), kImage / 2);
    image.resize((image.size() + kSector - 1) / kSector * kSector, 0);
    CountingReader reader(image);
    cbr::Scanner scanner(reader, registry);
    testcbr::Collect collect;
    scanner.load(TOLVEX_SOURCE_DIR "/data/cbr.files", &collect);
    testcbr::feed(scanner, image);

    std::map<std::string, size_t> kinds;
    uint64_t total = 0;
    for (const testcbr::Found& f : collect.files) {
      ++kinds[f.type];
      total += f.size;
    }
    EXPECT_EQ(kinds, c.files);
    // Files of one kind lie side by side: together no larger than the Source.
    EXPECT_LE(total, image.size());
    EXPECT_FALSE(scanner.cut());
    // Each module's search is paid per sector scanned; sixteen times the
    // Source leaves room for the allowance and one last long search.
    EXPECT_LE(reader.bytesRead, 16 * image.size());
  }
}

}  // namespace
