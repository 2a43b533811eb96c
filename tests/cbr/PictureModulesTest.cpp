// JPEG and MPO measured through their markers, and the smaller picture
// formats whose end a header or a block walk gives.
#include <gtest/gtest.h>

#include "HandBuilt.h"
#include "ModuleTestUtil.h"

namespace {

using testcbr::Bytes;

// An APP2 segment with a Multi-Picture Format block listing a second image
// that starts `secondAt` bytes into the file and is `secondSize` long.
Bytes mpfSegment(uint32_t secondAt, uint32_t secondSize, uint32_t firstSize) {
  // The payload is "MPF\0", a little-endian TIFF header, one 3-entry directory and a 32-byte
  // table: 4 + 8 + 2 + 36 + 4 + 32 = 86 bytes, the 86 that mpo() counts.
  Bytes payload;
  testcbr::append(payload, std::string("MPF\0II*\0", 8));
  testcbr::appendLe(payload, 8, 4);  // first directory
  testcbr::appendLe(payload, 3, 2);
  const uint16_t tags[3] = {0xB000, 0xB001, 0xB002};
  // Each 12-byte entry is tag, type, count and a 4-byte value or offset. 0xB000 holds its 4 text
  // bytes inline, 0xB001 holds 2 for the two table rows, and 0xB002 points at the 32-byte table.
  for (uint16_t tag : tags) {
    testcbr::appendLe(payload, tag, 2);
    testcbr::appendLe(payload, tag == 0xB001 ? 4 : 7, 2);
    testcbr::appendLe(payload, tag == 0xB002 ? 32 : (tag == 0xB000 ? 4 : 1), 4);
    if (tag == 0xB000) {
      testcbr::append(payload, "0100");
    } else {
      testcbr::appendLe(payload, tag == 0xB001 ? 2 : 50, 4);  // the table at 50 of the TIFF header
    }
  }
  // The next-directory offset is 0; the TIFF-relative position is now 8 + 2 + 36 + 4 = 50, where
  // the table begins.
  testcbr::appendLe(payload, 0, 4);
  // Table: the first image (offset 0), then the second, offsets from the TIFF header at segment + 8.
  testcbr::appendLe(payload, 0x20030000, 4);
  testcbr::appendLe(payload, firstSize, 4);
  testcbr::appendLe(payload, 0, 4);
  testcbr::appendLe(payload, 0, 4);
  testcbr::appendLe(payload, 0x00020002, 4);
  testcbr::appendLe(payload, secondSize, 4);
  testcbr::appendLe(payload, secondAt - (2 + 4 + 4), 4);  // SOI, FF E2 and length, "MPF\0"
  testcbr::appendLe(payload, 0, 4);
  Bytes segment = {0xFF, 0xE2};
  // The segment length counts its own 2 bytes but not the marker: 86 + 2 = 88.
  testcbr::appendBe(segment, payload.size() + 2, 2);
  segment.insert(segment.end(), payload.begin(), payload.end());
  return segment;
}

Bytes mpo(const Bytes& first, const Bytes& second, uint32_t claimedSecondSize) {
  // The first image spans SOI, the 4 bytes of marker and length, the 86-byte payload and the photo
  // without its own SOI, which comes to first.size() + 90.
  const size_t firstSize = first.size() + 2 + 2 + 86;
  Bytes file = {0xFF, 0xD8};
  const Bytes segment = mpfSegment(static_cast<uint32_t>(firstSize), claimedSecondSize, static_cast<uint32_t>(firstSize));
  file.insert(file.end(), segment.begin(), segment.end());
  // Skips the photo's SOI, since the file already opened with one ahead of the APP2 segment.
  file.insert(file.end(), first.begin() + 2, first.end());
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

TEST(JpegModule, MarkersTrailerAndMultiPictureFiles) {
  const Bytes photo = testcbr::madeFile("photo.jpg");
  const Bytes small = testcbr::madeFile("small.jpg");
  ASSERT_FALSE(photo.empty());

  Bytes trailed = photo;
  // 2060 filler bytes whose last 8, from 2052, hold the tag; the camera-trailer case expects the
  // whole trailer to be counted.
  Bytes trailer = testcbr::filler(2060, 8);
  testcbr::put(trailer, 2052, "cbipcbbl");
  trailed.insert(trailed.end(), trailer.begin(), trailer.end());
  Bytes notTrailer = trailed;
  // One tag byte is changed, so the measured size must fall back to the photo alone.
  notTrailer[photo.size() + 2052] = 'x';

  const Bytes multi = mpo(photo, small, static_cast<uint32_t>(small.size()));
  // A claimed size of 5000000 cannot fit in the window, so the case expects only the first image,
  // photo.size() + 90 bytes, typed jpeg.
  const Bytes beyond = mpo(photo, small, 5000000);  // lists an image the window cannot hold

  Bytes shortLength = photo;
  shortLength[4] = 0;  // the APP0 length becomes 0 or 1
  shortLength[5] = 1;
  Bytes noEnd = photo;
  noEnd.resize(noEnd.size() - 2);  // scan data runs to the window's end

  struct Case {
    const char* label;
    Bytes file;
    Bytes after;
    bool accepted;
    uint64_t size;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"stuffed bytes and restarts", testcbr::madeFile("restart.jpg"), testcbr::junk(5000), true,
       testcbr::madeFile("restart.jpg").size(), "jpeg"},
      {"camera trailer", trailed, testcbr::junk(100), true, trailed.size(), "jpeg"},
      {"trailer without its tag", notTrailer, {}, true, photo.size(), "jpeg"},
      {"two pictures", multi, testcbr::junk(5000), true, multi.size(), "mpo"},
      {"second picture beyond the window: the first one", beyond, testcbr::junk(100), true, photo.size() + 90, "jpeg"},
      {"segment length below 2", shortLength, testcbr::junk(100), false, 0, ""},
      {"no marker after the scan data", noEnd, Bytes(3000, 0), false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The bytes in after follow the file in the window, so each expected size also shows the
    // measurement stops where the file ends.
    const testcbr::Measured m = testcbr::measure("jpeg", testcbr::concat(c.file, c.after));
    EXPECT_TRUE(m.checked);
    ASSERT_EQ(m.accepted, c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(m.size, c.size);
    EXPECT_EQ(m.type, c.type);
  }
}

TEST(PictureModules, EndsFromHeadersAndBlocks) {
  const Bytes gif = testcbr::madeFile("pic.gif");
  const Bytes png = testcbr::madeFile("pic.png");
  const Bytes bmp = testcbr::madeFile("pic.bmp");
  ASSERT_FALSE(gif.empty());
  Bytes unknownExtension = gif;
  // The comment extension the file carries, relabelled 02: a label no writer uses.
  const Bytes commentLabel = {0x21, 0xFE};
  const auto comment = std::search(unknownExtension.begin(), unknownExtension.end(), commentLabel.begin(), commentLabel.end());
  ASSERT_NE(comment, unknownExtension.end());
  comment[1] = 0x02;
  Bytes noTrailer = gif;
  // The last byte, the GIF trailer, is zeroed, and zero bytes follow, so no trailer can be found
  // after it either.
  noTrailer.back() = 0x00;
  Bytes noIend = png;
  // Drops the final 12 bytes, the IEND chunk's length, type and CRC.
  noIend.resize(noIend.size() - 12);
  Bytes bmpTooBig = bmp;
  // The size field at offset 2 now claims 1 << 30 bytes, more than the window holds.
  testcbr::putLe(bmpTooBig, 2, 1 << 30, 4);
  const Bytes wmf = testcbr::wmf();
  Bytes wmfType = wmf;
  wmfType[22] = 3;
  const Bytes x3f = testcbr::x3f(300000, 5);  // the directory lies beyond the first 256 KiB piece
  const Bytes dbx = testcbr::dbx(20000);

  struct Case {
    const char* label;
    const char* module;
    Bytes file;
    Bytes after;
    bool accepted;
    uint64_t size;
  };
  const std::vector<Case> cases = {
      {"GIF", "gif", gif, testcbr::junk(100), true, gif.size()},
      {"GIF with an unknown extension", "gif", unknownExtension, testcbr::junk(100), false, 0},
      {"GIF without trailer", "gif", noTrailer, Bytes(100, 0), false, 0},
      {"PNG", "png", png, testcbr::junk(100), true, png.size()},
      {"PNG without IEND", "png", noIend, Bytes(1000, 0), false, 0},
      {"BMP", "bmp", bmp, testcbr::junk(100), true, bmp.size()},
      {"BMP larger than the window", "bmp", bmpTooBig, {}, false, 0},
      {"WMF", "wmf", wmf, testcbr::junk(100), true, wmf.size()},
      {"WMF of another type", "wmf", wmfType, testcbr::junk(100), false, 0},
      {"X3F", "x3f", x3f, testcbr::junk(100), true, x3f.size()},
      {"X3F cut before its directory ends", "x3f", Bytes(x3f.begin(), x3f.end() - 1), {}, false, 0},
      {"DBX", "dbx", dbx, testcbr::junk(100), true, dbx.size()},
      {"DBX cut", "dbx", Bytes(dbx.begin(), dbx.end() - 1), {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each module is measured directly by name; the cut DBX and X3F cases end one byte short of
    // the end their own structures give, and must be refused.
    const testcbr::Measured m = testcbr::measure(c.module, testcbr::concat(c.file, c.after));
    EXPECT_TRUE(m.checked);
    ASSERT_EQ(m.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(m.size, c.size);
    }
  }
}

}  // namespace
