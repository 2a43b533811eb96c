/*
 * Tests for Clone and destinationBytes over an in-memory Source whose reads can be made to fail at
 * chosen sectors. They cover trimming and confirming the area, and chunked copying with the
 * unreadable fill. They also cover resuming after a cancel or a write error, and sizing the
 * Destination. Each test checks the wording of the closing message against the gaps found, and
 * whether a rescue map is accepted. Each case records the questions and messages through
 * RecordingInterface, and some also feed it answers. The Destination is a MemoryWriter pre-filled
 * with 0xEE, so bytes the clone never wrote remain visible.
 */
#include "clone/Clone.h"

#include <gtest/gtest.h>

#include <array>

#include "clone/RescueMap.h"

#include "main/Settings.h"
#include "storage/ReaderFaulty.h"
#include "storage/UnreadableFill.h"
#include "support/Fakes.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kSector = 512;

// Sector n holds the byte n + 1 throughout, so a misplaced sector shows.
std::vector<uint8_t> numberedSectors(uint64_t sectors) {
  std::vector<uint8_t> bytes(sectors * kSector);
  // The byte wraps at 256, so sector 255 holds 0 and sector 256 holds 1 again; only sectors 256
  // apart look alike.
  for (uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / kSector + 1);
  return bytes;
}

struct Source {
  // The Driver reads through ReaderFaulty, which wraps the numbered bytes, so a test can mark
  // sectors bad after construction and still build the expected image from the clean bytes.
  explicit Source(uint64_t sectors)
      : bytes(numberedSectors(sectors)),
        faulty(std::make_shared<dt::ReaderFaulty>(std::make_shared<fakes::MemoryReader>(bytes))),
        driver(faulty) {}
  // What a clone of [first, first + count) written at destination LBA `at` must hold.
  std::vector<uint8_t> expected(std::vector<uint8_t> destination, uint64_t first, uint64_t count, uint64_t at) const {
    // Each sector of the range is copied from the clean bytes to its destination place. Then, if
    // the Source marks it bad, the sector is overwritten with the unreadable fill.
    for (uint64_t s = 0; s < count; ++s) {
      uint8_t* sector = destination.data() + (at + s) * kSector;
      std::copy_n(bytes.data() + (first + s) * kSector, kSector, sector);
      if (faulty->isBad(first + s)) fillUnreadableSectors(sector, 1, kSector);
    }
    return destination;
  }
  std::vector<uint8_t> bytes;
  std::shared_ptr<dt::ReaderFaulty> faulty;
  Driver driver;
};

// A Destination whose flush reports a failure, as a disk that lost the data on write-back.
class UnsyncedWriter : public fakes::MemoryWriter {
 public:
  using MemoryWriter::MemoryWriter;
  bool sync() override { return false; }
};

size_t countMessages(const fakes::RecordingInterface& ui, const std::string& text) {
  size_t n = 0;
  // Counts exact text matches, so "Clone complete" must match the whole message.
  for (const fakes::Message& m : ui.messages) n += m.text == text ? 1 : 0;
  return n;
}

TEST(Clone, AreaIsCutToWhatBothSidesHoldAfterAskingOnce) {
  const std::string cutQuestion = "The Destination Area is smaller than the Source Area.\n\n";
  // A Source Area past the Source's end is not blamed on the Destination.
  const std::string pastSource = "The Source Area reaches past the end of the Source (1000 sectors).\n\n";
  struct Case {
    const char* name;
    uint64_t destinationSectors;
    CloneArea asked;
    int answer;
    bool result;
    uint64_t remaining;
    std::string question;  // empty: none asked
  };
  // The Source has 1000 sectors. Area {900, 0, 200} stops at the Source's end after 100 sectors.
  // {900, 1950, 200} on 2000 destination sectors leaves 50, and since the Destination limits it,
  // the Destination question is asked. {0, 599, 10} on 600 leaves 1. {5000, 0, 10} leaves 0. A No
  // answer returns false, yet the trimmed count stays in the area.
  const Case cases[] = {
      {"destination smaller", 600, {0, 0, 1000}, 0, true, 600,
       cutQuestion + "Only 600 sectors can be cloned.\n\nDo you want to continue?"},
      {"source area past its end", 2000, {900, 0, 200}, 0, true, 100,
       pastSource + "Only 100 sectors can be cloned.\n\nDo you want to continue?"},
      {"destination start near its end", 600, {0, 599, 10}, 0, true, 1,
       cutQuestion + "Only 1 sector can be cloned.\n\nDo you want to continue?"},
      {"answered No", 600, {0, 0, 1000}, kMessageNotYes, false, 600,
       cutQuestion + "Only 600 sectors can be cloned.\n\nDo you want to continue?"},
      {"fits", 1000, {0, 0, 1000}, 0, true, 1000, ""},
      {"source area past its end and the destination's", 2000, {900, 1950, 200}, 0, true, 50,
       cutQuestion + "Only 50 sectors can be cloned.\n\nDo you want to continue?"},
      {"start past both ends", 600, {5000, 0, 10}, 0, true, 0,
       pastSource + "Only 0 sectors can be cloned.\n\nDo you want to continue?"},
  };
  Source source(1000);
  for (const Case& c : cases) {
    fakes::RecordingInterface ui;
    ui.answers = {c.answer};
    // The Destination size is given in bytes; the Source is shared by all cases.
    Clone clone(source.driver, c.destinationSectors * kSector, ui);
    clone.area = c.asked;
    EXPECT_EQ(clone.cloneAreas(), c.result) << c.name;
    EXPECT_EQ(clone.area.remaining, c.remaining) << c.name;
    EXPECT_EQ(clone.area.srcStart, c.asked.srcStart) << c.name;
    if (c.question.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << c.name;
    } else {
      ASSERT_EQ(ui.messages.size(), 1u) << c.name;
      EXPECT_EQ(ui.messages[0].text, c.question) << c.name;
      EXPECT_TRUE(ui.messages[0].question && ui.messages[0].defaultNo) << c.name;
    }
  }
}

TEST(Clone, DestroyingTheDestinationIsConfirmedWithNoAsDefault) {
  Source source(10);
  // Answer 0 is Yes, so only it confirms; the question must default to No either way.
  for (int answer : {0, int{kMessageNotYes}}) {
    fakes::RecordingInterface ui;
    ui.answers = {answer};
    Clone clone(source.driver, 10 * kSector, ui);
    EXPECT_EQ(clone.confirmDestroy(), answer == 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "This operation will destroy data on the Destination.\n\nAre you sure you want to continue?");
    EXPECT_TRUE(ui.messages[0].defaultNo);
  }
}

// Over unreadable sectors the copy holds the fill exactly there; the
// questions are the prompting reader's, without the scan's clone advice.
TEST(Clone, UnreadableSectorsAreAskedAboutAndBridgedWithTheFill) {
  // The area is LBA 10..999 written from destination LBA 50, in chunks
  // starting at 10, 266, 522 and 778; sectors 300, 301 and 999 fail.
  struct Case {
    const char* name;
    ReadErrorMode mode;
    std::deque<int> answers;
    size_t questions;
    std::string firstLine;
    uint64_t filledSectors;
  };
  // Chunks are 256 sectors: 10..265, 266..521, 522..777 and 778..999. In sector mode, one question
  // is asked for each of 300, 301 and 999, or a single one when Yes To All is checked. In block
  // mode, the chunk at 266 (bad 300 and 301) and the one at 778 (bad 999) fail whole. That gives
  // two questions and 256 + 222 = 478 filled sectors.
  const Case cases[] = {
      {"sector mode, Yes each time", kReadErrorSector, {0, 0, 0}, 3, "Read Error at LBA 300 (1 sector).", 3},
      {"sector mode, Yes To All at once", kReadErrorSector, {kMessageChecked}, 1, "Read Error at LBA 300 (1 sector).",
       3},
      {"block mode", kReadErrorBlock, {0, 0}, 2, "Read Error at LBA 266 (256 sectors).", 256 + 222},
  };
  for (const Case& c : cases) {
    // The option passed in decides; Preferences say the opposite.
    Settings::instance().setReadErrorMode(c.mode == kReadErrorBlock ? kReadErrorSector : kReadErrorBlock);
    Source source(1000);
    // Sector 5 is bad but outside the area, so it is never read and never counted.
    source.faulty->failSectors(5);
    source.faulty->failSectors(300, 2);
    source.faulty->failSectors(999);
    fakes::RecordingInterface ui;
    ui.answers = c.answers;
    fakes::MemoryWriter writer(1100 * kSector, 0xEE);
    CloneRunOptions options;
    options.readErrorMode = c.mode;
    Clone clone(source.driver, 1100 * kSector, ui, options);
    clone.area = {10, 50, 990};
    ASSERT_EQ(clone.clone(writer), CloneEnd::Complete) << c.name;
    std::vector<uint8_t> expected = source.expected(std::vector<uint8_t>(1100 * kSector, 0xEE), 10, 990, 50);
    if (c.mode == kReadErrorBlock) {
      // A failed chunk is given up as a whole: every sector of it holds the fill.
      fillUnreadableSectors(expected.data() + (50 + 256) * kSector, 256, kSector);
      fillUnreadableSectors(expected.data() + (50 + 768) * kSector, 222, kSector);
    }
    EXPECT_EQ(writer.bytes, expected) << c.name;
    EXPECT_EQ(ui.questions(), c.questions) << c.name;
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text,
              c.firstLine + "\n\nContinuing could cause further damage to your Source.\n\nDo you want to continue?")
        << c.name;
    EXPECT_EQ(ui.messages[0].checkText, "Yes To _All");
    EXPECT_FALSE(ui.messages[0].defaultNo);
    EXPECT_EQ(ui.messages.back().text, "Clone incomplete. " + std::to_string(c.filledSectors) +
                                           " sectors could not be read; the copy holds the unreadable fill there.")
        << c.name;
    EXPECT_EQ(clone.gaps().unreadableSectors, c.filledSectors) << c.name;
    // Once finished, the area has moved by all 990 sectors: 10 + 990 and 50 + 990, with none
    // remaining.
    EXPECT_EQ(clone.area.srcStart, 1000u);
    EXPECT_EQ(clone.area.dstStart, 1040u);
    EXPECT_EQ(clone.area.remaining, 0u);
  }
  // The read error mode is a shared setting, so it is put back for later tests.
  Settings::instance().setReadErrorMode(kReadErrorSector);
}

TEST(Clone, CancelAfterThreeChunksLeavesTheFieldsReadyToContinue) {
  Source source(1000);
  source.faulty->failSectors(900);
  fakes::RecordingInterface ui;
  // Two checks a chunk: before its read, after its write. The fourth chunk's first one cancels.
  ui.cancelAfterChecks = 6;
  fakes::MemoryWriter writer(1000 * kSector, 0xEE);
  Clone clone(source.driver, 1000 * kSector, ui);
  clone.area = {0, 0, 1000};
  // What a window showing the fields sees after each chunk.
  std::vector<std::array<uint64_t, 3>> shown;
  clone.onChunk = [&] { shown.push_back({clone.area.srcStart, clone.area.dstStart, clone.area.remaining}); };
  // The area is advanced after each chunk that was written, so a cancel leaves it naming exactly
  // the sectors still to copy.
  EXPECT_EQ(clone.clone(writer), CloneEnd::Stopped);
  const std::vector<std::array<uint64_t, 3>> afterChunks = {{256, 256, 744}, {512, 512, 488}, {768, 768, 232}};
  EXPECT_EQ(shown, afterChunks);
  EXPECT_EQ(clone.area.srcStart, 768u);
  EXPECT_EQ(clone.area.dstStart, 768u);
  EXPECT_EQ(clone.area.remaining, 232u);
  EXPECT_EQ(countMessages(ui, "Clone complete"), 0u);
  // The progress counts this run's sectors.
  ASSERT_TRUE(ui.progress);
  // Three chunks of 256 give 768 sectors for this run.
  EXPECT_EQ(ui.progress->positions.back(), 768u);

  // Running it again goes on from there.
  ui.cancelAfterChecks = -1;
  // The second run starts from the area left behind and copies the last 232 sectors, including the
  // bad sector 900. The whole image then matches a clone of all 1000 sectors with the fill at 900.
  // The progress restarts at 0 for this run.
  EXPECT_EQ(clone.clone(writer), CloneEnd::Complete);
  EXPECT_EQ(writer.bytes, source.expected(std::vector<uint8_t>(1000 * kSector, 0xEE), 0, 1000, 0));
  EXPECT_EQ(ui.progress->positions.front(), 0u);
  EXPECT_EQ(ui.progress->positions.back(), 232u);
}

TEST(Clone, ZeroSectorsIsCompleteAtOnce) {
  Source source(100);
  fakes::RecordingInterface ui;
  fakes::MemoryWriter writer(100 * kSector, 0xEE);
  Clone clone(source.driver, 100 * kSector, ui);
  // With nothing remaining, no sector is read or written, and only the completion message is
  // shown.
  clone.area = {20, 30, 0};
  EXPECT_EQ(clone.clone(writer), CloneEnd::Complete);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Clone complete");
  EXPECT_EQ(writer.bytes, std::vector<uint8_t>(100 * kSector, 0xEE));
}

TEST(Clone, AWriteErrorStopsWithTheFailedChunkStillToDo) {
  Source source(1000);
  fakes::RecordingInterface ui;
  fakes::MemoryWriter writer(1000 * kSector, 0xEE);
  // The failure is placed at the byte where the second chunk's write begins: destination LBA 10 +
  // 256 = 266.
  writer.failAt.insert((10 + 256) * kSector);
  Clone clone(source.driver, 1000 * kSector, ui);
  clone.area = {0, 10, 900};
  EXPECT_EQ(clone.clone(writer), CloneEnd::WriteFailed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Write Error at LBA 266 (256 sectors).");
  EXPECT_FALSE(ui.messages[0].question);
  // The first chunk (source 0..255) was written, so the area moves past it; the failed chunk stays
  // in the 900 - 256 = 644 remaining.
  EXPECT_EQ(clone.area.srcStart, 256u);
  EXPECT_EQ(clone.area.dstStart, 266u);
  EXPECT_EQ(clone.area.remaining, 644u);
}

// "Complete" is only said of data the Destination reports as kept.
TEST(Clone, AFailedFlushIsAWriteErrorAndTheRunIsRedoneNextTime) {
  Source source(600);
  fakes::RecordingInterface ui;
  UnsyncedWriter writer(600 * kSector, 0);
  Clone clone(source.driver, 600 * kSector, ui);
  clone.area = {100, 0, 500};
  // Every write succeeds but the flush at the end fails. The whole area, from destination LBA 0
  // over 500 sectors, is reported, and the area is left as it was, so the next run copies it all
  // again.
  EXPECT_EQ(clone.clone(writer), CloneEnd::WriteFailed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Write Error at LBA 0 (500 sectors).");
  EXPECT_EQ(clone.area.srcStart, 100u);
  EXPECT_EQ(clone.area.remaining, 500u);
}

TEST(Clone, AnImageFileOffersTheFileSizeLimitADeviceItsSize) {
  testutil::TempDir dir;
  const std::string image = dir.file("disk.img");
  testutil::writeFile(image, std::vector<uint8_t>(3000 * kSector, 1));
  // The limit passed in decides, whatever Preferences hold.
  Settings::instance().setFileSizeLimit(2147483647);
  CloneRunOptions options;
  // 600 sectors plus 100 bytes, so that the leftover bytes count toward no sector.
  options.fileSizeLimit = 600 * kSector + 100;
  struct Case {
    std::string description;
    bool ok;
    uint64_t bytes;
  };
  // A file Destination, new or already there, is offered the limit, not its current size: the
  // existing image holds 3000 sectors. A partition is offered its real size. A missing drive fails
  // with one message.
  const Case cases[] = {
      {"type=file|id=" + dir.file("new.img"), true, 600 * kSector + 100},
      {"type=file|id=" + image, true, 600 * kSector + 100},
      {"type=partition|id=" + image, true, 3000 * kSector},
      {"type=drive|id=" + dir.file("missing"), false, 0},
  };
  for (const Case& c : cases) {
    fakes::RecordingInterface ui;
    uint64_t bytes = 0;
    EXPECT_EQ(destinationBytes(c.description, &ui, bytes, options), c.ok) << c.description;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.description;
    }
    EXPECT_EQ(ui.messages.size(), c.ok ? 0u : 1u) << c.description;
  }
  Source source(1000);
  fakes::RecordingInterface ui;
  Clone clone(source.driver, 600 * kSector + 100, ui);
  // The extra 100 bytes make no sector, so 600 sectors fit, and the last place one sector can
  // start is 599.
  EXPECT_EQ(clone.destinationTotal(), 600u);
  EXPECT_EQ(clone.lastDestinationStart(), 599u);
}

// "Clone complete" is said only of a copy that holds the whole area: sectors
// that could not be read are counted and listed, and a Source that ends in
// part of a sector has that part copied, or is told to be missing it.
TEST(Clone, TheEndSaysCompleteOnlyOfAWholeCopy) {
  constexpr uint64_t kWhole = 1000 * kSector;
  // Sector 1000 of this Source is partial: it holds only 64 bytes.
  constexpr uint64_t kTailed = kWhole + 64;
  const std::string filled = " could not be read; the copy holds the unreadable fill there.";
  struct Case {
    const char* name;
    uint64_t sourceBytes;
    std::vector<std::pair<uint64_t, uint64_t>> bad;
    uint64_t destinationBytes;
    CloneArea area;
    bool withMap;
    std::string end;
    std::vector<SectorRange> unreadable;
    bool tailCopied;
  };
  const Case cases[] = {
      {"whole sectors, all readable", kWhole, {}, kWhole, {0, 0, 1000}, false, "Clone complete", {}, false},
      {"partial last sector copied after the area", kTailed, {}, 1100 * kSector, {0, 50, 1000}, false,
       "Clone complete", {}, true},
      {"partial last sector copied, with a map", kTailed, {}, 1100 * kSector, {0, 50, 1000}, true, "Clone complete",
       {}, true},
      {"partial last sector without room", kTailed, {}, kWhole, {0, 0, 1000}, false,
       "Clone incomplete. The last 64 bytes of the Source, less than a whole sector, are not in the copy: the "
       "Destination has no room for them.",
       {}, false},
      {"area short of the end", kTailed, {}, 1100 * kSector, {0, 0, 500}, false, "Clone complete", {}, false},
      {"unreadable sectors", kWhole, {{5, 1}, {300, 2}}, kWhole, {0, 0, 1000}, false,
       "Clone incomplete. 3 sectors" + filled, {{5, 1}, {300, 2}}, false},
      {"unreadable sectors, with a map", kWhole, {{5, 1}, {300, 2}}, kWhole, {0, 0, 1000}, true,
       "Clone incomplete. 3 sectors" + filled, {{5, 1}, {300, 2}}, false},
      {"unreadable partial last sector", kTailed, {{1000, 1}}, 1100 * kSector, {0, 0, 1000}, false,
       "Clone incomplete. 1 sector" + filled, {{1000, 1}}, true},
      {"unreadable partial last sector, with a map", kTailed, {{1000, 1}}, 1100 * kSector, {0, 0, 1000}, true,
       "Clone incomplete. 1 sector" + filled, {{1000, 1}}, true},
      {"unreadable sector outside the area", kWhole, {{5, 1}}, kWhole, {10, 0, 990}, false, "Clone complete", {},
       false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.sourceBytes);
    // The pattern changes within a sector and from one sector to the next, so a shifted or
    // misplaced copy shows.
    for (uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / kSector);
    auto faulty = std::make_shared<dt::ReaderFaulty>(std::make_shared<fakes::MemoryReader>(bytes));
    for (const auto& [lba, count] : c.bad) faulty->failSectors(lba, count);
    Driver driver(faulty);
    fakes::RecordingInterface ui;
    fakes::MemoryWriter writer(c.destinationBytes, 0xEE);
    Clone clone(driver, c.destinationBytes, ui);
    clone.area = c.area;
    testutil::TempDir dir;
    CloneEnd end = CloneEnd::MapFailed;
    if (c.withMap) {
      ASSERT_TRUE(clone.openMap(dir.file("rescue.map"), rescue::MapHeader{"tests", "clone", 0}, 0)) << c.name;
      end = clone.rescue(writer);
    } else {
      end = clone.clone(writer);
    }
    ASSERT_EQ(end, CloneEnd::Complete) << c.name;
    ASSERT_FALSE(ui.messages.empty()) << c.name;
    EXPECT_EQ(ui.messages.back().text, c.end) << c.name;
    EXPECT_FALSE(ui.messages.back().question) << c.name;
    EXPECT_EQ(clone.gaps().unreadable, c.unreadable) << c.name;
    // whole() must agree with the closing message: true only when "Clone complete" is said.
    EXPECT_EQ(clone.gaps().whole(), c.end == "Clone complete") << c.name;

    std::vector<uint8_t> expected(c.destinationBytes, 0xEE);
    for (uint64_t s = 0; s < c.area.remaining; ++s) {
      uint8_t* sector = expected.data() + (c.area.dstStart + s) * kSector;
      std::copy_n(bytes.data() + (c.area.srcStart + s) * kSector, kSector, sector);
      if (faulty->isBad(c.area.srcStart + s)) fillUnreadableSectors(sector, 1, kSector);
    }
    if (c.tailCopied) {
      std::vector<uint8_t> tail(bytes.begin() + kWhole, bytes.end());
      // A bad partial sector is given the fill of a whole sector, cut to its 64 bytes.
      if (faulty->isBad(1000)) {
        tail.assign(kSector, 0);
        fillUnreadableSectors(tail.data(), 1, kSector);
        tail.resize(64);
      }
      // Every case with a copied tail has an area that covers source sectors 0..999, so the tail
      // lands right after it, at dstStart + 1000.
      std::copy(tail.begin(), tail.end(), expected.begin() + static_cast<long>((c.area.dstStart + 1000) * kSector));
    }
    EXPECT_EQ(writer.bytes, expected) << c.name;
  }
}

// A map records the Source it was made for; a map of another Source, or one
// whose copy is gone or shorter than what it calls copied, is refused before
// anything is copied, so that no run calls an empty copy complete.
TEST(Clone, AMapOfAnotherSourceOrOfAMissingCopyIsRefused) {
  testutil::TempDir dir;
  const std::string mapPath = dir.file("rescue.map");
  const std::string sourcePath = dir.file("src.img");  // named only, never opened
  // The Source is 100 sectors, or 51200 bytes. This map text holds no Source lines and marks all
  // of those bytes as copied.
  const std::string finished = "0 + 1\n0 51200 +\n";
  const std::string thisSource = "# Source: " + sourcePath + "\n# Source size: 51200\n";
  const std::string goneCopy = "The map file " + mapPath +
                               " says the Source is copied up to LBA 100, but the Destination holds only ";
  const std::string giveAnother = " Give the map file of this Source, or a new one.";
  struct Case {
    const char* name;
    std::string map;
    uint64_t destinationHeld;
    std::string refusal;  // empty: the map is taken
  };
  // The area goes to Destination LBA 10: a whole copy holds 110 sectors.
  const Case cases[] = {
      {"old finished map, copy gone", finished, 0,
       goneCopy + "0 bytes, not the 56320 that copy needs: it is missing or is another one. Give the Destination the "
                  "map was made with, or remove the map file to copy again."},
      {"old finished map, copy a byte short", finished, 56319, goneCopy + "56319 bytes, not the 56320 that copy needs"},
      {"old finished map, copy there", finished, 56320, ""},
      {"old half-done map, copy holds that half", "0 ? 1\n0 25600 +\n25600 25600 ?\n", 5120 + 25600, ""},
      {"map of another Source", "# Source: /elsewhere/other.img\n# Source size: 51200\n" + finished, 56320,
       "The map file " + mapPath + " was made for the Source /elsewhere/other.img, not for " + sourcePath + "." +
           giveAnother},
      {"map of a Source of another size", "# Source: " + sourcePath + "\n# Source size: 102400\n0 ? 1\n", 56320,
       "The map file " + mapPath + " was made for a Source of 102400 bytes, but this Source holds 51200 bytes." +
           giveAnother},
      {"map of this Source, copy gone", thisSource + finished, 0, goneCopy + "0 bytes"},
      {"map of this Source, copy there", thisSource + finished, 56320, ""},
  };
  Source source(100);
  // The map check compares against the Driver's facts, so these are set to a path that is never
  // opened.
  source.driver.facts().id = sourcePath;
  source.driver.facts().description = "type=file|id=" + sourcePath;
  for (const Case& c : cases) {
    testutil::writeText(mapPath, c.map);
    fakes::RecordingInterface ui;
    fakes::MemoryWriter writer(200 * kSector, 0xEE);
    Clone clone(source.driver, 200 * kSector, ui);
    clone.area = {0, 10, 100};
    const bool taken = clone.openMap(mapPath, rescue::MapHeader{"tests", "clone", 0}, c.destinationHeld);
    EXPECT_EQ(taken, c.refusal.empty()) << c.name;
    std::vector<uint8_t> kept = testutil::readFile(mapPath);
    const std::string saved(kept.begin(), kept.end());
    if (!taken) {
      ASSERT_EQ(ui.messages.size(), 1u) << c.name;
      // rfind from position 0 tests for a prefix, so the shorter expected texts check only the
      // start of the message. A refused map file must be left unchanged on disk.
      EXPECT_EQ(ui.messages[0].text.rfind(c.refusal, 0), 0u) << c.name << "\n" << ui.messages[0].text;
      EXPECT_EQ(saved, c.map) << c.name;
      continue;
    }
    EXPECT_TRUE(ui.messages.empty()) << c.name;
    ASSERT_EQ(clone.rescue(writer), CloneEnd::Complete) << c.name;
    // The map saved from now on names its Source, old map or new.
    std::vector<uint8_t> after = testutil::readFile(mapPath);
    // After a successful rescue, the saved map names this Source and its 51200 bytes, whether the
    // map given had Source lines or not.
    EXPECT_EQ(rescue::parseMapSource(reinterpret_cast<const char*>(after.data()), after.size()),
              (rescue::MapSource{sourcePath, 51200, true}))
        << c.name;
  }
}

}  // namespace
