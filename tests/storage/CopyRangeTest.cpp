/*
 * Tests copyRange, which copies a byte range from a reader to a writer in 32768-byte pieces under
 * a progress line titled by its text, and askOffsetSize, which asks whether to go on after a
 * failure. A ReaderFaulty over an in-memory source injects unreadable sectors, and a MemoryWriter
 * prefilled with 0xEE shows exactly which destination bytes were written. RecordingInterface plays
 * back scripted answers and records every message. The tests show that unreadable pieces are
 * written as zeros, failed writes leave the piece untouched, and a No or a cancel ends the copy
 * with false.
 */
#include "storage/CopyRange.h"

#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "storage/ReaderFaulty.h"

namespace {

// Matches the piece size that copyRange reports in its messages ("size: 32768"), so piece
// boundaries can be computed here.
constexpr uint64_t kPiece = 32768;

// Byte i is (i * 7 + 3) mod 256, so a copy shifted by any small offset would not match the source.
std::vector<uint8_t> patternBytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

// The source is five pieces plus one sector, so starting at source offset 512 still leaves five
// full pieces. The writer is 2000 bytes longer, so bytes before and after the copy stay 0xEE.
struct Copy {
  // Source of 5 pieces; the copy starts one sector in and goes to destination offset 1000.
  Copy() : source(patternBytes(5 * kPiece + 512)), faulty(std::make_shared<fakes::MemoryReader>(source)),
           writer(5 * kPiece + 2000, 0xEE) {}
  // Copies length bytes from source offset 512 to destination offset 1000.
  bool run(uint64_t length) { return copyRange(ui, "Saving", length, faulty, 512, writer, 1000); }
  std::vector<uint8_t> source;
  dt::ReaderFaulty faulty;
  fakes::MemoryWriter writer;
  fakes::RecordingInterface ui;
};

TEST(CopyRange, UnreadablePiecesBecomeZerosAndTheUserIsAskedUnlessYesToAll) {
  struct Case {
    std::deque<int> answers;
    size_t questions;
  };
  // Answering plain Yes twice is asked twice, once per bad piece; answering with the Yes To All
  // box checked is asked only once.
  for (const Case& c : std::vector<Case>{{{0, 0}, 2}, {{kMessageChecked}, 1}}) {
    Copy copy;
    copy.ui.answers = c.answers;
    // Sector 65 lies in the second piece (source bytes 33280..), sector 200 in the fourth.
    copy.faulty.failSectors(65);
    copy.faulty.failSectors(200);
    // Four full pieces plus 100 bytes, so the last piece is partial and the fifth source piece is
    // never fully read.
    const uint64_t length = 4 * kPiece + 100;
    EXPECT_TRUE(copy.run(length));

    EXPECT_EQ(copy.ui.questions(), c.questions);
    // 33280 is 512 + 32768, the source offset of the second piece.
    EXPECT_EQ(copy.ui.messages[0].text, "Reading failed.\n(offset: 33280, size: 32768)\n\nDo you want to continue?");
    EXPECT_EQ(copy.ui.messages[0].checkText, "Yes To _All");
    EXPECT_FALSE(copy.ui.messages.back().question);
    EXPECT_EQ(copy.ui.messages.back().text, "Complete");
    ASSERT_TRUE(copy.ui.progress);
    EXPECT_EQ(copy.ui.progress->texts, std::vector<std::string>{"Saving"});

    for (uint64_t i = 0; i < length; ++i) {
      // A single bad sector zeros its whole piece: copy bytes 32768..65535 and 98304..131071.
      const bool unreadable = (i >= kPiece && i < 2 * kPiece) || (i >= 3 * kPiece && i < 4 * kPiece);
      const uint8_t expected = unreadable ? 0 : copy.source[512 + i];
      ASSERT_EQ(copy.writer.bytes[1000 + i], expected) << "byte " << i;
    }
    // Bytes just before and just after the copied range must keep the 0xEE fill.
    EXPECT_EQ(copy.writer.bytes[999], 0xEE);
    EXPECT_EQ(copy.writer.bytes[1000 + length], 0xEE);
  }
}

TEST(CopyRange, FailedWriteLeavesThePieceAndGoesOn) {
  Copy copy;
  // Destination offset 33768 is the start of the second piece, the offset named in the question.
  copy.writer.failAt = {1000 + kPiece};
  EXPECT_TRUE(copy.run(3 * kPiece));
  ASSERT_EQ(copy.ui.questions(), 1u);
  EXPECT_EQ(copy.ui.messages[0].text, "Writing failed.\n(offset: 33768, size: 32768)\n\nDo you want to continue?");
  // The failed piece keeps its 0xEE fill, while the third piece is still copied after the Yes.
  EXPECT_EQ(copy.writer.bytes[1000 + kPiece], 0xEE);
  EXPECT_EQ(copy.writer.bytes[1000 + 2 * kPiece], copy.source[512 + 2 * kPiece]);
}

TEST(CopyRange, NoOrCancelReturnsFalseWithoutCompleteMessage) {
  Copy answeredNo;
  // Sector 1 lies in the first piece, so the No comes before anything is written and no Complete
  // message follows.
  answeredNo.faulty.failSectors(1);
  answeredNo.ui.answers = {kMessageNotYes};
  EXPECT_FALSE(answeredNo.run(2 * kPiece));
  EXPECT_EQ(answeredNo.ui.messages.size(), 1u);
  EXPECT_EQ(answeredNo.writer.bytes[1000], 0xEE);

  Copy cancelled;
  // Two progress checks pass, so the first two pieces are written and the third never is.
  cancelled.ui.cancelAfterChecks = 2;
  EXPECT_FALSE(cancelled.run(4 * kPiece));
  EXPECT_TRUE(cancelled.ui.messages.empty());
  EXPECT_EQ(cancelled.writer.bytes[1000 + kPiece], cancelled.source[512 + kPiece]);
  EXPECT_EQ(cancelled.writer.bytes[1000 + 2 * kPiece], 0xEE);

  // askOffsetSize throws on No even with the box checked, returns true on a checked Yes, and
  // returns false once the scripted answers are used up.
  answeredNo.ui.answers = {kMessageNotYes | kMessageChecked};
  EXPECT_THROW(askOffsetSize(answeredNo.ui, "Reading failed.", 1, 2), InterruptedException);
  answeredNo.ui.answers = {kMessageChecked};
  EXPECT_TRUE(askOffsetSize(answeredNo.ui, "Reading failed.", 1, 2));
  EXPECT_FALSE(askOffsetSize(answeredNo.ui, "Reading failed.", 1, 2));
}

}  // namespace
