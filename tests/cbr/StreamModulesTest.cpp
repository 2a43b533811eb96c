// gzip, bzip2, xz and zstd files and tar archives written by the real tools:
// laid in an image between junk and scanned with the shipped patterns, each
// must come back at its place, measured to its last byte by decoding it, typed
// and named; cut, damaged or hostile ones are refused or end where their last
// whole part ends.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "ModuleTestUtil.h"
#include "TestModules.h"
#include "cbr/Scanner.h"

namespace {

using testcbr::FoundFiles;
using testcbr::sha256;

using Bytes = std::vector<uint8_t>;

constexpr size_t kSector = 512;

// The files the tests compress: text that compresses well, and 150 KB of
// noise whose compressed form spans several of the modules' read chunks.
class Sources {
 public:
  Sources() {
    std::string notes;
    for (int i = 0; notes.size() < 40000; ++i) notes += "line " + std::to_string(i) + " of the notes kept on this disk\n";
    testutil::writeText(dir_.file("notes.txt"), notes);
    notesSize_ = notes.size();
    testutil::writeFile(dir_.file("data.bin"), testcbr::junk(150000, 99));
    ok_ = testutil::run("cd '" + dir_.path() + "' && touch -d '2021-03-04 05:06:08' notes.txt data.bin") == 0;
  }
  bool ok() const { return ok_; }
  uint64_t notesSize() const { return notesSize_; }
  // Runs a shell command in the folder and returns the file it wrote.
  Bytes make(const std::string& command, const std::string& output) const {
    if (testutil::run("cd '" + dir_.path() + "' && " + command + " 2>&1") != 0) return {};
    return testutil::readFile(dir_.file(output));
  }
  uint32_t notesTime() const {
    struct stat s {};
    return stat(dir_.file("notes.txt").c_str(), &s) == 0 ? static_cast<uint32_t>(s.st_mtime) : 0;
  }

 private:
  testutil::TempDir dir_;
  uint64_t notesSize_ = 0;
  bool ok_ = false;
};

struct Made {
  std::string label;
  Bytes bytes;
  std::string type;
  std::string name;
  bool hasTime = false;
  uint64_t offset = 0;
};

TEST(StreamModules, RealStreamsAndArchivesFoundWholeInAnImage) {
  Sources src;
  ASSERT_TRUE(src.ok());
  const Bytes data = src.make("zstd -q -c data.bin > data.zst", "data.zst");
  // A skippable frame first, as parallel and seekable writers put metadata.
  Bytes skippableFirst = {0x50, 0x2A, 0x4D, 0x18, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
  skippableFirst.insert(skippableFirst.end(), data.begin(), data.end());
  std::vector<Made> files = {
      {"gzip of one file", src.make("gzip -c notes.txt > one.gz", "one.gz"), "gz", "notes.txt.gz", true},
      {"gzip, two members",
       src.make("gzip -c notes.txt > two.gz && gzip -c data.bin >> two.gz", "two.gz"), "gz", "notes.txt.gz", true},
      {"gzip of a file with an accented name",
       src.make("cp -p notes.txt 'caf\xC3\xA9.txt' && gzip -c 'caf\xC3\xA9.txt' > cafe.gz", "cafe.gz"), "gz",
       "caf\xC3\xA9.txt.gz", true},
      {"gzip -n", src.make("gzip -n -c notes.txt > bare.gz", "bare.gz"), "gz", ""},
      {"bzip2", src.make("bzip2 -c data.bin > data.bz2", "data.bz2"), "bz2", ""},
      {"bzip2, two streams", src.make("bzip2 -c notes.txt > two.bz2 && bzip2 -c data.bin >> two.bz2", "two.bz2"),
       "bz2", ""},
      {"xz", src.make("xz -c data.bin > data.xz", "data.xz"), "xz", ""},
      {"xz, two streams", src.make("xz -c notes.txt > two.xz && xz -c data.bin >> two.xz", "two.xz"), "xz", ""},
      {"zstd", data, "zst", ""},
      {"zstd, two frames", src.make("zstd -q -c notes.txt > two.zst && zstd -q -c data.bin >> two.zst", "two.zst"),
       "zst", ""},
      {"zstd, skippable frame first", skippableFirst, "zst", ""},
      {"tar, GNU form", src.make("tar --format=gnu -cf gnu.tar notes.txt data.bin", "gnu.tar"), "tar", ""},
      {"tar, POSIX form", src.make("tar --format=posix -cf posix.tar notes.txt data.bin", "posix.tar"), "tar", ""},
      {"tar in gzip", src.make("tar -czf files.tar.gz notes.txt data.bin", "files.tar.gz"), "gz", ""},
  };

  Bytes image = testcbr::junk(3 * kSector, 1);
  uint32_t seed = 2;
  for (Made& m : files) {
    ASSERT_FALSE(m.bytes.empty()) << m.label;
    m.offset = image.size();
    image.insert(image.end(), m.bytes.begin(), m.bytes.end());
    const size_t gap = (kSector - image.size() % kSector) % kSector + kSector * (1 + seed % 3);
    const Bytes between = testcbr::junk(gap, ++seed);
    image.insert(image.end(), between.begin(), between.end());
  }

  const FoundFiles found = testcbr::scanWithShippedPatterns(image);

  for (const Made& m : files) {
    SCOPED_TRACE(m.label);
    auto it = std::find_if(found.files.begin(), found.files.end(), [&](const FoundFile& f) { return f.offset == m.offset; });
    ASSERT_NE(it, found.files.end());
    EXPECT_EQ(it->size, m.bytes.size());
    EXPECT_EQ(it->type(), m.type);
    EXPECT_EQ(it->name(), m.name);
    uint32_t time = 0;
    EXPECT_EQ(it->time(time), m.hasTime);
    if (m.hasTime) {
      EXPECT_EQ(time, src.notesTime());
    }
    ASSERT_LE(it->offset + it->size, image.size());
    EXPECT_EQ(sha256(image.data() + it->offset, it->size), sha256(m.bytes.data(), m.bytes.size()));
  }
  // Nothing else: no tar taken from inside the tar in gzip, no junk taken for a stream.
  EXPECT_EQ(found.files.size(), files.size());
  for (const FoundFile& f : found.files) {
    const bool made = std::any_of(files.begin(), files.end(), [&](const Made& m) { return m.offset == f.offset; });
    EXPECT_TRUE(made) << "unexpected " << f.type() << " at " << f.offset << " size " << f.size;
  }
}

Bytes cut(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }

Bytes flipped(Bytes bytes, size_t at) {
  bytes.at(at) ^= 0x55;
  return bytes;
}

Bytes zeros(size_t length) { return Bytes(length, 0); }

uint64_t roundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

// A member of 8 GiB or more as a POSIX tar stores it: its size in the extended
// header before it, 0 in its own header.
Bytes sizeOnlyInExtendedHeader(Bytes tar, const std::string& member) {
  for (size_t at = 0; at + kSector <= tar.size(); at += kSector) {
    if (tar[at + 156] != '0' || std::string(reinterpret_cast<const char*>(&tar[at])) != member) continue;
    std::fill(tar.begin() + static_cast<long>(at) + 124, tar.begin() + static_cast<long>(at) + 135, '0');
    std::fill(tar.begin() + static_cast<long>(at) + 148, tar.begin() + static_cast<long>(at) + 156, ' ');
    unsigned sum = 0;
    for (size_t i = 0; i < kSector; ++i) sum += tar[at + i];
    char field[8];
    snprintf(field, sizeof field, "%06o", sum);
    std::copy(field, field + 7, tar.begin() + static_cast<long>(at) + 148);
    return tar;
  }
  return {};
}

// Damage the way a disk shows it: a file cut by what overwrote it, a changed
// byte, a stream that decodes to far more than anything real.
TEST(StreamModules, CutDamagedAndHostileStreams) {
  Sources src;
  ASSERT_TRUE(src.ok());
  const Bytes gz = src.make("gzip -c notes.txt > one.gz", "one.gz");
  const Bytes gz2 = src.make("gzip -c data.bin > data.gz && cat one.gz data.gz > two.gz", "two.gz");
  // gzip writes neither extra field, comment nor header check; Python's zlib
  // deflates, the header is put together by hand, gzip -t vouches for it.
  const Bytes gzFields = src.make(
      "python3 -c \"import zlib, struct\n"
      "d = b'hello hello hello'; c = zlib.compressobj(9, zlib.DEFLATED, -15); body = c.compress(d) + c.flush()\n"
      "h = bytes([0x1f, 0x8b, 8, 0x1e, 0, 0, 0, 0, 0, 3, 4, 0]) + b'ab\\0c' + b'x.txt\\0' + b'a comment\\0'\n"
      "h += struct.pack('<H', zlib.crc32(h) & 0xffff)\n"
      "open('fields.gz', 'wb').write(h + body + struct.pack('<II', zlib.crc32(d), len(d)))\" && gzip -t fields.gz",
      "fields.gz");
  const size_t headerCheckAt = 32;
  const Bytes bz = src.make("bzip2 -c notes.txt > one.bz2", "one.bz2");
  const Bytes bz2 = src.make("bzip2 -c data.bin > data.bz2 && cat one.bz2 data.bz2 > two.bz2", "two.bz2");
  const Bytes xz = src.make("xz -c notes.txt > one.xz", "one.xz");
  const Bytes xzData = src.make("xz -c data.bin > data.xz", "data.xz");
  const Bytes zst = src.make("zstd -q -c notes.txt > one.zst", "one.zst");
  const Bytes zst2 = src.make("zstd -q -c data.bin > data.zst && cat one.zst data.zst > two.zst", "two.zst");
  const Bytes tar = src.make("tar --format=gnu -cf files.tar notes.txt data.bin", "files.tar");
  const Bytes paxTar = src.make(
      "python3 -c \"import tarfile\n"
      "with tarfile.open('pax.tar', 'w', format=tarfile.PAX_FORMAT) as t:\n"
      "  for n in ('notes.txt', 'data.bin'):\n"
      "    i = t.gettarinfo(n); i.pax_headers = {'size': str(i.size)}; t.addfile(i, open(n, 'rb'))\"",
      "pax.tar");
  const Bytes paxOnly = sizeOnlyInExtendedHeader(paxTar, "data.bin");
  const Bytes tarBlocks = src.make("tar --format=gnu -b 1 -cf short.tar notes.txt", "short.tar");
  const Bytes zeroBomb = src.make("head -c 100000000 /dev/zero | zstd -q -c > zeros.zst", "zeros.zst");
  const Bytes bzBomb = src.make("head -c 100000000 /dev/zero | bzip2 -c > zeros.bz2", "zeros.bz2");
  for (const Bytes* b : {&gz, &gzFields, &gz2, &bz, &bz2, &xz, &xzData, &zst, &zst2, &tar, &paxOnly, &tarBlocks, &zeroBomb, &bzBomb})
    ASSERT_FALSE(b->empty());

  // notes.txt's member: its header block and its data in whole blocks.
  const uint64_t firstMember = kSector + roundUp(src.notesSize(), kSector);
  ASSERT_EQ(tar[firstMember + 257], 'u');  // the second header is where the first member ends
  Bytes gzReserved = gz;
  gzReserved[3] |= 0x20;

  struct Case {
    const char* label;
    const char* module;
    Bytes window;
    bool accepted;
    uint64_t size;
  };
  const std::vector<Case> cases = {
      {"gzip cut in half", "gz", cut(gz, gz.size() / 2), false, 0},
      {"gzip with its CRC changed", "gz", flipped(gz, gz.size() - 6), false, 0},
      {"gzip with its length changed", "gz", flipped(gz, gz.size() - 2), false, 0},
      {"gzip with a changed byte in its data", "gz", flipped(gz, gz.size() / 2), false, 0},
      {"gzip with a reserved flag", "gz", gzReserved, false, 0},
      {"gzip with extra field, comment and header check", "gz", testcbr::concat(gzFields, testcbr::junk(600)), true,
       gzFields.size()},
      {"gzip with its header check changed", "gz", flipped(gzFields, headerCheckAt), false, 0},
      {"gzip, second member cut: the first is the file", "gz", cut(gz2, gz2.size() - 100), true, gz.size()},
      {"bzip2 cut in half", "bz2", cut(bz, bz.size() / 2), false, 0},
      {"bzip2 with a changed byte", "bz2", flipped(bz, bz.size() / 2), false, 0},
      {"bzip2, second stream cut: the first is the file", "bz2", cut(bz2, bz2.size() - 100), true, bz.size()},
      {"xz cut in half", "xz", cut(xz, xz.size() / 2), false, 0},
      {"xz with a changed byte", "xz", flipped(xz, xz.size() / 2), false, 0},
      {"xz, padding and a second stream", "xz", testcbr::concat(testcbr::concat(xz, zeros(8)), xzData), true,
       xz.size() + 8 + xzData.size()},
      {"xz, padding and no stream after it", "xz", testcbr::concat(testcbr::concat(xz, zeros(8)), testcbr::junk(600)),
       true, xz.size()},
      {"xz, a second stream cut", "xz", testcbr::concat(xz, cut(xzData, xzData.size() - 100)), true, xz.size()},
      {"zstd cut in half", "zst", cut(zst, zst.size() / 2), false, 0},
      {"zstd with its checksum changed", "zst", flipped(zst, zst.size() - 1), false, 0},
      {"zstd, second frame cut: the first is the file", "zst", cut(zst2, zst2.size() - 100), true, zst.size()},
      {"zstd, skippable frame only", "zst", testcbr::concat({0x5F, 0x2A, 0x4D, 0x18, 4, 0, 0, 0, 1, 2, 3, 4}, zeros(600)),
       false, 0},
      {"zstd, 100 MB of zeros in a few kilobytes", "zst", zeroBomb, false, 0},
      {"bzip2, 100 MB of zeros in a few hundred bytes", "bz2", bzBomb, false, 0},
      {"tar cut inside its second member: the first is the archive", "tar", cut(tar, tar.size() / 2), true,
       firstMember},
      {"tar, second header's checksum broken", "tar", flipped(tar, firstMember + 10), true, firstMember},
      {"tar, first header's checksum broken", "tar", flipped(tar, 10), false, 0},
      {"tar, a member's size only in its extended header", "tar", testcbr::concat(paxOnly, testcbr::junk(600)), true,
       paxOnly.size()},
      {"tar in blocks of one: its end marker is its end", "tar", testcbr::concat(tarBlocks, testcbr::junk(20000)),
       true, tarBlocks.size()},
      {"tar in blocks of one, zeros after it: the record's zeros are its own", "tar",
       testcbr::concat(tarBlocks, zeros(20000)), true, roundUp(tarBlocks.size(), 10240)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testcbr::Measured m = testcbr::measure(c.module, c.window);
    EXPECT_EQ(m.accepted, c.accepted);
    if (c.accepted && m.accepted) {
      EXPECT_EQ(m.size, c.size);
    }
  }
}

// Memory reader that counts what the module asked for.
class CountingReader : public dt::Reader {
 public:
  explicit CountingReader(const Bytes& bytes) : bytes_(bytes) { setSize(bytes_.size()); }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<long>(offset), length, static_cast<uint8_t*>(buffer));
    bytesRead += length;
    return true;
  }
  uint64_t bytesRead = 0;

 private:
  const Bytes& bytes_;
};

// A log appended to one line at a time holds hundreds of tiny streams; each
// must not cost a fresh read of everything after it.
TEST(StreamModules, RunsOfTinyStreamsAreReadOnce) {
  Sources src;
  ASSERT_TRUE(src.ok());
  const struct {
    const char* module;
    const char* tool;
  } cases[] = {{"gz", "gzip -n"}, {"bz2", "bzip2"}, {"xz", "xz"}, {"zst", "zstd -q"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    // Given several files, each tool writes one stream per file to its output.
    const Bytes run = src.make(std::string("mkdir -p lines && for i in $(seq 200); do echo \"line $i\" > lines/$i; done && ") +
                                   c.tool + " -c lines/* > run",
                               "run");
    ASSERT_FALSE(run.empty());
    const Bytes window = testcbr::concat(run, testcbr::junk(600));
    CountingReader reader(window);
    FoundFile file;
    ASSERT_TRUE(testcbr::module(c.module)->analyze(reader, file));
    EXPECT_EQ(file.size, run.size());
    EXPECT_LE(reader.bytesRead, 4 * window.size());
  }
}

}  // namespace
