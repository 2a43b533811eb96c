#include "clone/Clone.h"

#include <gtest/gtest.h>

#include <array>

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
  for (uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / kSector + 1);
  return bytes;
}

struct Source {
  explicit Source(uint64_t sectors)
      : bytes(numberedSectors(sectors)),
        faulty(std::make_shared<dt::ReaderFaulty>(std::make_shared<fakes::MemoryReader>(bytes))),
        driver(faulty) {}
  // What a clone of [first, first + count) written at destination LBA `at` must hold.
  std::vector<uint8_t> expected(std::vector<uint8_t> destination, uint64_t first, uint64_t count, uint64_t at) const {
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
  for (const fakes::Message& m : ui.messages) n += m.text == text ? 1 : 0;
  return n;
}

TEST(Clone, AreaIsCutToWhatBothSidesHoldAfterAskingOnce) {
  const std::string cutQuestion = "The Destination Area is smaller than the Source Area.\n\n";
  struct Case {
    const char* name;
    uint64_t destinationSectors;
    CloneArea asked;
    int answer;
    bool result;
    uint64_t remaining;
    std::string question;  // empty: none asked
  };
  const Case cases[] = {
      {"destination smaller", 600, {0, 0, 1000}, 0, true, 600,
       cutQuestion + "Only 600 sectors can be cloned.\n\nDo you want to continue?"},
      {"source area past its end", 2000, {900, 0, 200}, 0, true, 100,
       cutQuestion + "Only 100 sectors can be cloned.\n\nDo you want to continue?"},
      {"destination start near its end", 600, {0, 599, 10}, 0, true, 1,
       cutQuestion + "Only 1 sector can be cloned.\n\nDo you want to continue?"},
      {"answered No", 600, {0, 0, 1000}, kMessageNotYes, false, 600,
       cutQuestion + "Only 600 sectors can be cloned.\n\nDo you want to continue?"},
      {"fits", 1000, {0, 0, 1000}, 0, true, 1000, ""},
      {"start past both ends", 600, {5000, 0, 10}, 0, true, 0,
       cutQuestion + "Only 0 sectors can be cloned.\n\nDo you want to continue?"},
  };
  Source source(1000);
  for (const Case& c : cases) {
    fakes::RecordingInterface ui;
    ui.answers = {c.answer};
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
  };
  const Case cases[] = {
      {"sector mode, Yes each time", kReadErrorSector, {0, 0, 0}, 3, "Read Error at LBA 300 (1 sector)."},
      {"sector mode, Yes To All at once", kReadErrorSector, {kMessageChecked}, 1, "Read Error at LBA 300 (1 sector)."},
      {"block mode", kReadErrorBlock, {0, 0}, 2, "Read Error at LBA 266 (256 sectors)."},
  };
  for (const Case& c : cases) {
    // The option passed in decides; Preferences say the opposite.
    Settings::instance().setReadErrorMode(c.mode == kReadErrorBlock ? kReadErrorSector : kReadErrorBlock);
    Source source(1000);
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
    EXPECT_EQ(ui.messages.back().text, "Clone complete") << c.name;
    EXPECT_EQ(clone.area.srcStart, 1000u);
    EXPECT_EQ(clone.area.dstStart, 1040u);
    EXPECT_EQ(clone.area.remaining, 0u);
  }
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
  EXPECT_EQ(clone.clone(writer), CloneEnd::Stopped);
  const std::vector<std::array<uint64_t, 3>> afterChunks = {{256, 256, 744}, {512, 512, 488}, {768, 768, 232}};
  EXPECT_EQ(shown, afterChunks);
  EXPECT_EQ(clone.area.srcStart, 768u);
  EXPECT_EQ(clone.area.dstStart, 768u);
  EXPECT_EQ(clone.area.remaining, 232u);
  EXPECT_EQ(countMessages(ui, "Clone complete"), 0u);
  // The progress counts this run's sectors.
  ASSERT_TRUE(ui.progress);
  EXPECT_EQ(ui.progress->positions.back(), 768u);

  // Running it again goes on from there.
  ui.cancelAfterChecks = -1;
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
  writer.failAt.insert((10 + 256) * kSector);
  Clone clone(source.driver, 1000 * kSector, ui);
  clone.area = {0, 10, 900};
  EXPECT_EQ(clone.clone(writer), CloneEnd::WriteFailed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Write Error at LBA 266 (256 sectors).");
  EXPECT_FALSE(ui.messages[0].question);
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
  options.fileSizeLimit = 600 * kSector + 100;
  struct Case {
    std::string description;
    bool ok;
    uint64_t bytes;
  };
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
  EXPECT_EQ(clone.destinationTotal(), 600u);
  EXPECT_EQ(clone.lastDestinationStart(), 599u);
}

}  // namespace
