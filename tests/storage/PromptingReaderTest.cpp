/*
 * Tests Reader, which reads a sector range from a Driver in chunks the size of a Listener's buffer
 * and hands each chunk to process(). When a read fails it reports the error to the progress
 * callback and asks the interface whether to continue, offering Yes To All. It then delivers the
 * failed sectors filled with an "(unreadable)" marker. In sector mode a failed chunk is reread one
 * sector at a time, so only the bad sector is filled; in block mode the whole chunk is filled. A
 * No or a cancel throws InterruptedException.
 */
#include "storage/PromptingReader.h"

#include <gtest/gtest.h>

#include <map>

#include "support/Fakes.h"
#include "main/Settings.h"
#include "storage/UnreadableFill.h"
#include "storage/ReaderFaulty.h"

namespace {

// Every count and lba in these tests is in sectors of this size.
constexpr uint64_t kSector = 512;
// When this warning is passed to the Reader, it is added to the question text.
const std::string kWarning = "We recommend that you clone this drive to another drive before attempting recovery of your files.";

// Sector n holds the byte n + 1 throughout, so misplaced or missing sectors show.
std::vector<uint8_t> numberedSectors(uint64_t sectors) {
  // Sector 3 is all 4s, for example. Values would wrap after 255 sectors, but no test reads that
  // many.
  std::vector<uint8_t> bytes(sectors * kSector);
  for (uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / kSector + 1);
  return bytes;
}

struct Call {
  uint64_t lba;
  uint64_t count;
  bool operator==(const Call&) const = default;
};

// chunkSectors sets how many sectors the Reader reads at once. process() copies each delivered
// sector out of the buffer, keyed by lba, so a missing or misplaced sector shows up in received.
class RecordingListener : public Reader::Listener {
 public:
  explicit RecordingListener(uint64_t chunk) : storage_(chunk * kSector) { chunkSectors = chunk; }
  uint8_t* buffer() override { return storage_.data(); }
  size_t capacity() const override { return storage_.size(); }
  void process(uint64_t lba, uint64_t count) override {
    calls.push_back({lba, count});
    for (uint64_t i = 0; i < count; ++i)
      received[lba + i].assign(storage_.begin() + i * kSector, storage_.begin() + (i + 1) * kSector);
  }
  std::vector<Call> calls;
  std::map<uint64_t, std::vector<uint8_t>> received;

 private:
  std::vector<uint8_t> storage_;
};

// The faulty reader sits between the driver and the memory, so tests can fail chosen sectors.
struct Source {
  explicit Source(uint64_t sectors)
      : faulty(std::make_shared<dt::ReaderFaulty>(std::make_shared<fakes::MemoryReader>(numberedSectors(sectors)))),
        driver(faulty, kSector) {}
  std::shared_ptr<dt::ReaderFaulty> faulty;
  Driver driver;
};

// Compares the sector with the numbered pattern, e.g. all 6s for lba 5.
void expectSectorIsOriginal(const std::vector<uint8_t>& sector, uint64_t lba) {
  ASSERT_EQ(sector.size(), kSector);
  EXPECT_EQ(sector, std::vector<uint8_t>(kSector, static_cast<uint8_t>(lba + 1))) << "sector " << lba;
}

struct ModeCase {
  const char* name;
  ReadErrorMode mode;
  int settingsMode;  // the opposite choice in Preferences, which must not matter
  std::string warning;
  std::vector<Call> calls;
  std::set<uint64_t> filled;
  std::string question;
};

TEST(PromptingReader, BadSectorIsAskedAboutOnceAndDeliveredFilledInBothModes) {
  const std::string tail = "\n\nContinuing could cause further damage to your Source.";
  std::vector<Call> slow;
  // In sector mode, chunk 0..7 fails and is reread as eight single sectors. The next chunk, 8..11,
  // has no bad sector and is read whole.
  for (uint64_t s = 0; s < 8; ++s) slow.push_back({s, 1});
  slow.push_back({8, 4});
  const std::vector<ModeCase> cases = {
      {"sector", kReadErrorSector, kReadErrorBlock, kWarning, slow, {5},
       "Read Error at LBA 5 (1 sector)." + tail + "\n\n" + kWarning + "\n\nDo you want to continue?"},
      {"block", kReadErrorBlock, kReadErrorSector, "", {{0, 8}, {8, 4}}, {0, 1, 2, 3, 4, 5, 6, 7},
       "Read Error at LBA 0 (8 sectors)." + tail + "\n\nDo you want to continue?"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode passed to the Reader must win over this setting, which is restored to sector mode
    // after the loop.
    Settings::instance().setReadErrorMode(c.settingsMode);
    Source source(12);
    source.faulty->failSectors(5);
    RecordingListener listener(8);
    fakes::RecordingInterface ui;
    fakes::RecordingProgress progress;
    Reader reader(source.driver, listener, &ui, c.warning, c.mode);
    reader.setInterfaceCallback(&progress);
    reader.readRange(0, 12);

    EXPECT_EQ(listener.calls, c.calls);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].question);
    EXPECT_EQ(ui.messages[0].text, c.question);
    // The question defaults to Yes.
    EXPECT_FALSE(ui.messages[0].defaultNo);
    EXPECT_EQ(ui.messages[0].checkText, "Yes To _All");
    // All 12 sectors reach the listener, the filled ones included.
    ASSERT_EQ(listener.received.size(), 12u);
    for (const auto& [lba, sector] : listener.received) {
      if (c.filled.count(lba)) {
        // Each filled sector starts with the text, so a sector-wise test recognises all of them.
        EXPECT_TRUE(isUnreadableSector(sector.data(), sector.size())) << "sector " << lba;
        EXPECT_EQ(std::string(sector.begin(), sector.begin() + 12), "(unreadable)");
      } else {
        expectSectorIsOriginal(sector, lba);
      }
    }
    EXPECT_FALSE(reader.yesToAll());
  }
  Settings::instance().setReadErrorMode(kReadErrorSector);
}

TEST(PromptingReader, YesToAllSilencesLaterQuestionsButNotTheProgressLine) {
  struct Case {
    std::deque<int> answers;
    size_t questions;
  };
  // Three bad sectors (3, 17, 18). Plain answers are asked three times; a checked Yes To All is
  // asked only once. Either way, each error still sends its text to the progress line.
  for (const Case& c : std::vector<Case>{{{0, 0, 0}, 3}, {{kMessageChecked}, 1}}) {
    Source source(20);
    source.faulty->failSectors(3);
    // Fails two sectors starting at 17: 17 and 18.
    source.faulty->failSectors(17, 2);
    RecordingListener listener(8);
    fakes::RecordingInterface ui;
    ui.answers = c.answers;
    fakes::RecordingProgress progress;
    Reader reader(source.driver, listener, &ui, "", kReadErrorSector);
    reader.setInterfaceCallback(&progress);
    reader.readRange(0, 20);

    EXPECT_EQ(ui.questions(), c.questions);
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"Read Error at LBA 3 (1 sector).", "Read Error at LBA 17 (1 sector).",
                                                        "Read Error at LBA 18 (1 sector)."}));
    EXPECT_EQ(listener.received.size(), 20u);
  }
}

TEST(PromptingReader, NoStopsBeforeTheBadSectorIsDelivered) {
  Source source(12);
  source.faulty->failSectors(5);
  RecordingListener listener(8);
  fakes::RecordingInterface ui;
  // No, even with the box checked, throws before sector 5 is delivered. By then sectors 0 to 4
  // have already been delivered one at a time.
  ui.answers = {kMessageNotYes | kMessageChecked};
  Reader reader(source.driver, listener, &ui, kWarning, kReadErrorSector);
  EXPECT_THROW(reader.readRange(0, 12), InterruptedException);
  EXPECT_EQ(listener.calls, (std::vector<Call>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_FALSE(reader.yesToAll());
}

TEST(PromptingReader, ReportsEachChunkPositionAndHonoursCancel) {
  Source source(20);
  RecordingListener listener(8);
  fakes::RecordingProgress progress;
  Reader reader(source.driver, listener, nullptr, "");
  reader.setInterfaceCallback(&progress);
  // 17 sectors from lba 2 in chunks of 8: 2..9, 10..17, and 18 alone. Progress gets each chunk's
  // start.
  reader.readRange(2, 17);
  EXPECT_EQ(listener.calls, (std::vector<Call>{{2, 8}, {10, 8}, {18, 1}}));
  EXPECT_EQ(progress.positions, (std::vector<uint64_t>{2, 10, 18}));
  for (const auto& [lba, sector] : listener.received) expectSectorIsOriginal(sector, lba);

  RecordingListener stopped(8);
  fakes::RecordingProgress cancelling;
  // Cancel after the first progress check: only the first chunk is delivered before the throw.
  cancelling.cancelAfterChecks = 1;
  Reader second(source.driver, stopped, nullptr, "");
  second.setInterfaceCallback(&cancelling);
  EXPECT_THROW(second.readRange(0, 20), InterruptedException);
  EXPECT_EQ(stopped.calls, (std::vector<Call>{{0, 8}}));

  RecordingListener idle(8);
  Reader third(source.driver, idle, nullptr, "");
  // A zero count must not touch the driver at all, which is checked by the read count.
  uint64_t readsBefore = source.faulty->readCalls();
  third.readRange(7, 0);
  EXPECT_TRUE(idle.calls.empty());
  EXPECT_EQ(source.faulty->readCalls(), readsBefore);
}

// With no interface, nobody is asked. In block mode the four failed sectors are delivered in one
// filled chunk.
TEST(PromptingReader, WithoutAnInterfaceFailuresAreFilledAndPassedOver) {
  Source source(4);
  source.faulty->failSectors(0, 4);
  RecordingListener listener(4);
  Reader reader(source.driver, listener, nullptr, "", kReadErrorBlock);
  reader.readRange(0, 4);
  EXPECT_EQ(listener.calls, (std::vector<Call>{{0, 4}}));
  for (const auto& [lba, sector] : listener.received) EXPECT_TRUE(isUnreadableSector(sector.data(), sector.size()));
}

}  // namespace
