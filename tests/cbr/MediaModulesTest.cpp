// Audio and video: frame and packet walks that find a stream's end, titles
// from ID3 tags in the configured character sets, and container walks.
#include <gtest/gtest.h>

#include "HandBuilt.h"
#include "ModuleTestUtil.h"
#include "cbr/CbrCharsets.h"
#include "main/Settings.h"

namespace {

using testcbr::Bytes;

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417-byte frames.
Bytes mp3Frames(size_t count) {
  Bytes b;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = b.size();
    // The rest of each frame is 0x11, so a frame header appears only at each 417-byte step; 720
    // frames make 720 × 417 = 300,240 bytes.
    b.resize(at + 417, 0x11);
    b[at] = 0xFF;
    b[at + 1] = 0xFB;
    b[at + 2] = 0x90;
    b[at + 3] = 0x64;
  }
  return b;
}

// Spreads a value of up to 28 bits over four bytes of seven bits each, leaving the top bit of
// every byte clear: 200 (0xC8) becomes 0x148, which reads back as 1 × 128 + 72 = 200.
uint32_t syncsafe(uint32_t v) { return (v & 0x7F) | (v & 0x3F80) << 1 | (v & 0x1FC000) << 2 | (v & 0xFE00000) << 3; }

// An ID3v2.3 tag with an extended header and a TIT2 frame.
Bytes id3v23(const std::string& title) {
  Bytes frames;
  testcbr::append(frames, "TIT2");
  // The frame size counts the encoding byte as well as the title, so "Short" gives 6.
  testcbr::appendBe(frames, title.size() + 1, 4);
  testcbr::appendBe(frames, 0, 2);
  frames.push_back(0);  // encoding: the configured 8-bit set
  testcbr::append(frames, title);
  frames.resize(frames.size() + 20, 0);  // padding
  Bytes tag;
  testcbr::append(tag, "ID3");
  tag.push_back(3);
  tag.push_back(0);
  tag.push_back(0x40);  // extended header
  // The tag size covers the 10-byte extended header and the frames. For "Short" the frames take 4
  // + 4 + 2 + 1 + 5 + 20 = 36 bytes, so the field holds 46 and the whole tag is 56 bytes.
  testcbr::appendBe(tag, syncsafe(static_cast<uint32_t>(10 + frames.size())), 4);
  testcbr::appendBe(tag, syncsafe(10), 4);  // extended header size
  // Six zero bytes complete the 10-byte extended header after its four-byte size.
  tag.resize(tag.size() + 6, 0);
  tag.insert(tag.end(), frames.begin(), frames.end());
  return tag;
}

Bytes id3v1(const std::string& title) {
  Bytes tag(128, 0);
  testcbr::put(tag, 0, "TAG");
  testcbr::put(tag, 3, title);
  // The title field runs from offset 3 to 32 and is padded with spaces after the title; the rest
  // of the 128 bytes stays zero.
  for (size_t i = 3 + title.size(); i < 33; ++i) tag[i] = ' ';
  return tag;
}

TEST(Mp3Module, TagsFramesAndTheMinimumLength) {
  const Bytes body = mp3Frames(720);  // 300,240 bytes
  const Bytes tagged = testcbr::concat(id3v23("Short"), body);
  const Bytes both = testcbr::concat(tagged, id3v1("A much longer title"));
  // 143 frames are 59,631 bytes, plus the 56-byte tag; the case table expects this to be rejected.
  const Bytes shortOne = testcbr::concat(id3v23("Short"), mp3Frames(143));  // ends near 60,000
  Bytes padded = id3v23("Padded");
  padded.resize(padded.size() + 300, 0);
  padded = testcbr::concat(padded, body);
  Bytes hugeTag = id3v23("Huge");
  // Offset 6 is the tag size field. 200,000,000 still fits syncsafe's 28 bits, and the case table
  // expects the file to be rejected.
  testcbr::putBe(hugeTag, 6, syncsafe(200000000), 4);  // found by fuzzing: the size was taken as the end

  struct Case {
    const char* label;
    Bytes file;
    bool accepted;
    uint64_t size;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"ID3v2.3 with an extended header", tagged, true, tagged.size(), "Short"},
      {"ID3v1 title longer than TIT2", both, true, both.size(), "A much longer title"},
      {"zeros after the tag", padded, true, padded.size(), "Padded"},
      {"ends at 60,000 bytes", shortOne, false, 0, ""},
      {"frames alone", body, true, body.size(), ""},
      {"tag larger than the window", testcbr::concat(hugeTag, mp3Frames(10)), false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The 600 zero bytes after each file must not count: every accepted size is the file's own
    // length.
    const testcbr::Measured m = testcbr::measure("mp3", testcbr::concat(c.file, Bytes(600, 0)));
    EXPECT_TRUE(m.checked);
    // ASSERT stops the case here when acceptance differs, so size and name are compared only for a
    // matching acceptance.
    ASSERT_EQ(m.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(m.size, c.size);
      EXPECT_EQ(m.name, c.name);
    }
  }
  // A sector of noise is no chain of frames.
  const Bytes noise = testcbr::junk(2048);
  EXPECT_FALSE(testcbr::module("mp3")->check(noise.data(), noise.size()));
}

TEST(Mp3Module, TitlesFollowTheDriveLanguageCharacterSets) {
  const Bytes file = testcbr::concat(mp3Frames(200), id3v1("Caf\xE9"));
  Settings::instance().setCbrCharsets("CP850", "CP1252", "ISO8859-1");
  // The second argument sets the ID3v1 set, as this assertion reads back.
  EXPECT_EQ(CbrCharsets::instance().id3v1, "CP1252");
  EXPECT_EQ(testcbr::measure("mp3", file).name, "Caf\u00e9");
  Settings::instance().setCbrCharsets("CP866", "CP1251", "CP1251");
  // The same byte 0xE9 gives é under CP1252 but й under CP1251, so the title follows the setting
  // at the time of measure().
  EXPECT_EQ(testcbr::measure("mp3", file).name, "Caf\u0439");
  // Settings is a process-wide instance; these values stay in force after the test.
  Settings::instance().setCbrCharsets("CP850", "CP850", "ISO8859-1");
}

// Transport stream packets as a camcorder writes them, with a time code before each.
Bytes mtsPackets(size_t data, size_t nulls, size_t after) {
  Bytes b;
  auto packet = [&](uint8_t b1, uint8_t b2, uint8_t b3) {
    const size_t at = b.size();
    // Each 192-byte packet starts with a four-byte time code (0xAA here), followed by the 0x47
    // sync byte.
    b.resize(at + 192, 0xAA);
    b[at + 4] = 0x47;
    b[at + 5] = b1;
    b[at + 6] = b2;
    b[at + 7] = b3;
  };
  // The first packet has payload-unit-start set on PID 0. The data packets use PID 0x100, and the
  // null packets use PID 0x1FFF.
  packet(0x40, 0x00, 0x10);
  for (size_t i = 0; i < data; ++i) packet(0x01, 0x00, 0x10);
  for (size_t i = 0; i < nulls; ++i) packet(0x1F, 0xFF, 0x10);
  for (size_t i = 0; i < after; ++i) packet(0x01, 0x00, 0x10);
  return b;
}

// The key begins with the SMPTE label prefix 06 0E 2B 34. With lengthForm 0 one short length byte
// follows. Otherwise lengthForm 0x8N is followed by N big-endian length bytes, so klv(0x83, 1000)
// is 16 + 1 + 3 + 1000 = 1020 bytes.
Bytes klv(uint8_t lengthForm, size_t value) {
  Bytes b = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  if (lengthForm == 0) {
    b.push_back(static_cast<uint8_t>(value));
  } else {
    b.push_back(lengthForm);
    testcbr::appendBe(b, value, lengthForm & 0x7F);
  }
  b.resize(b.size() + value, 0x22);
  return b;
}

Bytes atom(const std::string& type, uint64_t size, bool large = false) {
  Bytes b;
  // A large atom stores 1 in the 32-bit size and the real size in eight bytes after the type.
  testcbr::appendBe(b, large ? 1 : size, 4);
  testcbr::append(b, type);
  if (large) testcbr::appendBe(b, size, 8);
  // An atom is never shorter than its header. atom("mdat", 8, true) stays 16 bytes although it
  // declares 8, and atom("mdat", 0) is a bare 8-byte header.
  b.resize(std::max<size_t>(b.size(), static_cast<size_t>(size)), 0);
  return b;
}

TEST(MediaModules, StreamAndContainerEnds) {
  const Bytes mts = mtsPackets(400, 5, 50);
  Bytes mpegVideo = {0, 0, 1, 0xB3};
  mpegVideo.resize(200000, 0x33);
  // A picture start code sits in the middle, and the last four bytes hold the sequence end code.
  testcbr::put(mpegVideo, 100000, std::string("\0\0\x01\x00", 4));
  testcbr::put(mpegVideo, mpegVideo.size() - 4, std::string("\0\0\x01\xB7", 4));
  Bytes programNoEnd = {0, 0, 1, 0xBA};
  programNoEnd.resize(300000, 0x33);
  // A video PES start code at 200,000 is the last start code. The accepted case expects the end 1
  // MiB past it, at 1,248,576.
  testcbr::put(programNoEnd, 200000, std::string("\0\0\x01\xE0", 4));

  // The three KLVs take 1020 + 37 + 3021 = 4078 bytes.
  const Bytes mxf = testcbr::concat(testcbr::concat(klv(0x83, 1000), klv(0, 20)), klv(0x84, 3000));
  const Bytes mxfZeroForm = klv(0x80, 0);
  const Bytes mov = testcbr::concat(testcbr::concat(atom("ftyp", 24), atom("mdat", 5000, true)), atom("moov", 800));
  const Bytes movLoop = testcbr::concat(atom("ftyp", 24), atom("mdat", 8, true));
  const Bytes movOpen = testcbr::concat(testcbr::concat(atom("ftyp", 24), atom("wide", 2000)), atom("mdat", 0));
  Bytes movIso = mov;
  // Offset 16 is the first compatible brand of the 24-byte ftyp atom; the major brand at offset 8
  // stays zero.
  testcbr::put(movIso, 16, "isom");
  Bytes riff;
  testcbr::append(riff, "RIFF");
  // The RIFF size counts from after the size field, so the whole file is 8 + 1000 = 1008 bytes.
  testcbr::appendLe(riff, 1000, 4);
  testcbr::append(riff, "WAVE");
  riff.resize(1008, 0x44);
  Bytes riffJunk = riff;
  testcbr::append(riffJunk, "JUNK");
  testcbr::appendLe(riffJunk, 100, 4);
  riffJunk.resize(riffJunk.size() + 100, 0);
  Bytes riffPast = riff;
  // 5000 + 8 reaches past the 1008 bytes the file holds.
  testcbr::putLe(riffPast, 4, 5000, 4);

  struct Case {
    const char* label;
    const char* module;
    Bytes file;
    Bytes after;
    bool accepted;
    uint64_t size;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"MTS ends after its null packets", "mts", mts, {}, true, (1 + 400 + 5) * 192, "mts"},
      {"MTS too short", "mts", mtsPackets(300, 0, 0), {}, false, 0, ""},
      {"MPEG video ends at its end code", "mpeg", mpegVideo, testcbr::junk(5000), true, mpegVideo.size(), "mpeg"},
      {"MPEG program without end code", "mpeg", programNoEnd, Bytes(2 << 20, 0x33), true, 200000 + (1 << 20), "mpeg"},
      {"MPEG program shorter than 1 MiB in all", "mpeg", programNoEnd, {}, false, 0, ""},
      {"MXF with short, 3- and 4-byte lengths", "mxf", mxf, Bytes(100, 0), true, mxf.size(), "mxf"},
      {"MXF length form 80", "mxf", mxfZeroForm, Bytes(100, 0), false, 0, ""},
      // Only the partition pack's four-byte form opens a file: the label's
      // prefix in ordinary data followed by a short or other long form is none.
      {"MXF opening with a short length", "mxf", klv(0, 20), Bytes(100, 0), false, 0, ""},
      {"MXF opening with an 8-byte length", "mxf", klv(0x88, 20), Bytes(100, 0), false, 0, ""},
      {"QuickTime", "mov", mov, testcbr::junk(100), true, mov.size(), "mov"},
      {"ISO media brand", "mov", movIso, testcbr::junk(100), true, movIso.size(), "mp4"},
      {"64-bit atom size below its header", "mov", movLoop, Bytes(2000, 0), false, 0, ""},
      {"size 0: to the end of the file", "mov", movOpen, Bytes(100, 0), true, movOpen.size(), "mov"},
      {"RIFF WAVE", "riff", riff, testcbr::junk(3000), true, riff.size(), "wav"},
      {"RIFF with a JUNK chunk after it", "riff", riffJunk, testcbr::junk(100), true, riffJunk.size(), "wav"},
      {"RIFF size past the end", "riff", riffPast, {}, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testcbr::Measured m = testcbr::measure(c.module, testcbr::concat(c.file, c.after));
    EXPECT_TRUE(m.checked);
    ASSERT_EQ(m.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(m.size, c.size);
      EXPECT_EQ(m.type, c.type);
    }
  }
}

TEST(MediaModules, AsfObjectsThatCannotMoveTheWalkOnReject) {
  const Bytes wma = testcbr::madeFile("audio.wma");
  ASSERT_GT(wma.size(), 100u);
  Bytes zeroObject = wma;
  // The header object's GUID, size, count and two reserved bytes take 30 bytes. The first inner
  // object's size then follows its 16-byte GUID.
  testcbr::putLe(zeroObject, 30 + 16, 0, 8);  // the first object's size
  EXPECT_FALSE(testcbr::measure("asf", zeroObject).accepted);
  Bytes hugeHeader = wma;
  testcbr::putLe(hugeHeader, 16, 1024001, 8);
  // 1,100,000 zero bytes follow, so the declared header size of 1,024,001 lies within the data,
  // yet the file is still rejected.
  EXPECT_FALSE(testcbr::measure("asf", testcbr::concat(hugeHeader, Bytes(1100000, 0))).accepted);
}

}  // namespace
