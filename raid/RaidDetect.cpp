/*
 * Builds the caches and runs the detection steps in order. Each member gets a cache, and all
 * caches share one read budget. A proposal from md superblocks ends the work at once. Otherwise a
 * parity test decides which levels to try. Each candidate start offset is then tried with every
 * member order and every block size, and checkStructures scores each arrangement. The arrangements
 * that pass are ranked, given a confidence and trimmed to the limit. raidDriverLine turns a chosen
 * proposal into the driver's text form.
 */
#include "raid/RaidDetect.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ondisk/BootParams.h"
#include "ondisk/mbr/PartitionTable.h"
#include "raid/MdProposal.h"
#include "raid/MemberCache.h"
#include "storage/ReaderRange.h"
#include "storage/Sector.h"
#include "storage/VirtualDriver.h"
#include "storage/VirtualReaders.h"

namespace raid {

namespace {

// Block sizes double from here up to kLargestBlock, so at most nine sizes are tried: 4096, 8192,
// and so on up to 1 MiB.
constexpr uint64_t kSmallestBlock = 4096;
constexpr uint64_t kLargestBlock = uint64_t{1} << 20;
// Where a set's data may start on its members: a boot sector or partition
// table this near the start of a member.
constexpr uint64_t kOffsetSearchBytes = uint64_t{2} << 20;
// Includes offset 0, so at most three offsets found by the scan are added.
constexpr size_t kMaxOffsets = 4;
// The parity test compares 4096-byte windows, about kParityWindows of them, spread over at most
// the first kParitySpan bytes.
constexpr uint64_t kParityWindow = 4096;
constexpr uint64_t kParityWindows = 256;
constexpr uint64_t kParitySpan = uint64_t{64} << 20;

// Counts windows at the same place on every member whose XOR is zero (hits)
// or not (misses); windows where every member is blank say nothing.
void parityTest(const std::vector<dt::ReaderPtr>& members, uint64_t smallest, uint64_t& hits, uint64_t& misses) {
  // Both counts start at zero, so an early return leaves no evidence either way.
  hits = misses = 0;
  const uint64_t span = std::min(smallest, kParitySpan);
  // Members smaller than one window give no hits, so detectRaid reports no parity.
  if (span < kParityWindow) return;
  // The step is rounded down to a whole number of windows and is at least one window. With a 64
  // MiB span, the step is 262144 and 256 windows are read. With a 10,000,000-byte span, 39062
  // rounds down to 36864.
  const uint64_t step = std::max(kParityWindow, (span / kParityWindows) / kParityWindow * kParityWindow);
  std::vector<uint8_t> window(kParityWindow), sum(kParityWindow);
  for (uint64_t at = 0; at + kParityWindow <= span; at += step) {
    std::fill(sum.begin(), sum.end(), 0);
    bool blank = true, readable = true;
    for (const dt::ReaderPtr& member : members) {
      // A failed read on any member drops the whole window, which then counts neither as a hit nor
      // as a miss.
      if (!member->read(at, window.data(), kParityWindow)) {
        readable = false;
        break;
      }
      blank = blank && allZero(window);
      for (size_t i = 0; i < kParityWindow; ++i) sum[i] ^= window[i];
    }
    if (!readable || blank) continue;
    // A hit means every byte XORs to zero across all members, which is what a parity stripe at
    // this position gives.
    ++(allZero(sum) ? hits : misses);
  }
}

// Sector offsets near the start of the members where something a set starts
// with sits; 0 always comes first.
std::vector<uint64_t> candidateOffsets(const std::vector<dt::ReaderPtr>& members, uint64_t smallest) {
  std::vector<uint64_t> offsets = {0};
  std::vector<uint8_t> sector(kSectorSize);
  // The scan stops at 2 MiB, or at the end of the smallest member if that comes first.
  const uint64_t limit = std::min(kOffsetSearchBytes, smallest);
  for (uint64_t at = kSectorSize; at + kSectorSize <= limit && offsets.size() < kMaxOffsets; at += kSectorSize) {
    for (const dt::ReaderPtr& member : members) {
      // A member that can't be read here is passed over; the others may still show the sector.
      if (!member->read(at, sector.data(), kSectorSize)) continue;
      const ConstArray view(sector.data(), kSectorSize);
      // One member showing a boot sector or partition table is enough; the offset is recorded
      // once, and the other members are not checked for this sector.
      if (decodeBoot(view) || isPartitionTable(view)) {
        offsets.push_back(at);
        break;
      }
    }
  }
  return offsets;
}

// Tries arrangements of the members and keeps those whose assembled set scores. members_ is a
// reference, so the caller's vector must outlive the Search.
class Search {
 public:
  Search(const std::vector<dt::ReaderPtr>& members, uint64_t smallest) : members_(members), smallest_(smallest) {}

  void tryOffset(uint64_t offset, bool striped, bool parity, bool concatenated) {
    std::vector<dt::ReaderPtr> windows;
    for (const dt::ReaderPtr& member : members_) {
      auto window = std::make_shared<dt::ReaderRange>();
      // Each window shows its member from offset to the member's end. If any member can't take the
      // range, the whole offset is skipped.
      if (!window->setRange(member, offset, member->size() - offset)) return;
      windows.push_back(window);
    }
    std::vector<size_t> order(members_.size());
    // Starting from the sorted identity order lets next_permutation visit all n! orders, for
    // example 720 for six members, before it returns false.
    std::iota(order.begin(), order.end(), 0);
    do {
      std::vector<dt::ReaderPtr> ordered;
      for (size_t index : order) ordered.push_back(windows[index]);
      if (concatenated) {
        auto set = std::make_shared<dt::ReaderJBOD>();
        // JBOD has no block size or layout, so 0 and LeftAsymmetric only fill the fields.
        if (set->setComponents(ordered)) consider(*set, RaidLevel::Jbod, RaidLayout::LeftAsymmetric, 0, offset, order);
      }
      for (uint64_t block = kSmallestBlock; block <= kLargestBlock; block *= 2) {
        // A block larger than the data left on the smallest member ends the loop, since every
        // later size is larger still.
        if (block > smallest_ - offset) break;
        if (striped) {
          auto set = std::make_shared<dt::ReaderRAID0>();
          if (set->setComponents(ordered, block))
            consider(*set, RaidLevel::Raid0, RaidLayout::LeftAsymmetric, block, offset, order);
        }
        if (parity) {
          for (RaidLayout layout : kRaidLayouts) {
            auto set = std::make_shared<dt::ReaderRAID5>();
            if (set->setComponents(ordered, block, layout)) consider(*set, RaidLevel::Raid5, layout, block, offset, order);
          }
        }
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }

  // Returned by reference so detectRaid can rate, trim and move the results in place.
  std::vector<RaidProposal>& found() { return found_; }

 private:
  void consider(dt::Reader& set, RaidLevel level, RaidLayout layout, uint64_t block, uint64_t offset,
                const std::vector<size_t>& order) {
    const StructureTally tally = checkStructures(set);
    // An arrangement is kept only if a file system was recognised and the score is positive.
    if (tally.kind == FsKind::None || tally.score() <= 0) return;
    RaidProposal proposal;
    proposal.level = level;
    proposal.layout = layout;
    proposal.order = order;
    proposal.blockSize = block;
    proposal.memberOffset = offset;
    proposal.structures = tally;
    found_.push_back(std::move(proposal));
  }

  const std::vector<dt::ReaderPtr>& members_;
  uint64_t smallest_;
  std::vector<RaidProposal> found_;
};

// How far the links that held outweigh those that broke, damped while few
// were tried, and halved when another arrangement did just as well.
void rate(std::vector<RaidProposal>& proposals) {
  // Sorts by score, then by passed links. The sort is stable, so proposals that tie on both keep
  // the order in which they were found: offset first, then member order, then block size.
  std::stable_sort(proposals.begin(), proposals.end(), [](const RaidProposal& a, const RaidProposal& b) {
    if (a.structures.score() != b.structures.score()) return a.structures.score() > b.structures.score();
    return a.structures.passed > b.structures.passed;
  });
  for (size_t i = 0; i < proposals.size(); ++i) {
    const StructureTally& t = proposals[i].structures;
    // The share of tried links that held. For example, 38 passed and 2 failed give 0.95.
    const double held = static_cast<double>(t.passed) / (t.passed + t.failed);
    // Support grows toward 1 with the number of links that held. Eight links give about 0.63; 38
    // give about 0.99, so the example above ends near 0.94.
    const double support = 1.0 - std::exp(-static_cast<double>(t.passed) / 8.0);
    double confidence = held * support;
    // After the sort, equal scores sit next to each other, so checking both neighbours finds every
    // tie.
    const bool tied = (i > 0 && proposals[i - 1].structures.score() == t.score()) ||
                      (i + 1 < proposals.size() && proposals[i + 1].structures.score() == t.score());
    if (tied) confidence /= 2;
    proposals[i].confidence = confidence;
  }
}

}  // namespace

const char* raidLevelType(RaidLevel level) {
  switch (level) {
    case RaidLevel::Jbod: return "jbod";
    case RaidLevel::Raid0: return "raid0";
    case RaidLevel::Raid5: return "raid5";
  }
  // Reached only for a value outside the enum.
  return "";
}

RaidDetection detectRaid(const std::vector<dt::ReaderPtr>& members, const RaidDetectLimits& limits) {
  RaidDetection detection;
  if (members.size() < 2) {
    detection.problem = RaidDetectProblem::TooFewMembers;
    return detection;
  }
  // One budget is shared by every member cache, so limits.readBudget caps all reads taken
  // together.
  auto budget = std::make_shared<ReadBudget>(limits.readBudget);
  std::vector<dt::ReaderPtr> cached;
  uint64_t smallest = UINT64_MAX;
  for (const dt::ReaderPtr& member : members) {
    cached.push_back(std::make_shared<MemberCache>(member, budget));
    smallest = std::min(smallest, member->size());
    // Compares each member with the first one, so a single odd member sets the flag.
    detection.sizesDiffer = detection.sizesDiffer || member->size() != members.front()->size();
  }

  // A superblock proposal is returned alone, and no content search runs. The call also receives
  // superblocksUnusable to report on.
  if (auto proposal = proposalFromSuperblocks(cached, detection.superblocksUnusable)) {
    detection.proposals.push_back(std::move(*proposal));
    return detection;
  }
  // The member limit is checked only after the superblocks fail, because only the content search
  // tries every order.
  if (members.size() > limits.maxSearchMembers) {
    detection.problem = RaidDetectProblem::TooManyMembers;
    return detection;
  }

  uint64_t hits = 0, misses = 0;
  parityTest(cached, smallest, hits, misses);
  // Parity needs at least one hit and no more than one miss per ten hits. For example, 50 hits
  // with 5 misses count as parity, but 50 hits with 6 misses do not.
  detection.parity = hits > 0 && misses * 10 <= hits;
  // Few windows that agree leave room for a set without parity.
  const bool withoutParity = !detection.parity || hits < 8;
  Search search(cached, smallest);
  for (uint64_t offset : candidateOffsets(cached, smallest))
    search.tryOffset(offset, withoutParity, detection.parity, withoutParity);
  std::vector<RaidProposal>& found = search.found();
  // Rating happens before trimming, so ties with proposals that are then cut off still halve the
  // confidence.
  rate(found);
  if (found.size() > limits.maxProposals) found.resize(limits.maxProposals);
  detection.proposals = std::move(found);
  if (detection.proposals.empty()) detection.problem = RaidDetectProblem::NothingFits;
  return detection;
}

std::string raidDriverLine(const RaidProposal& proposal, const std::string& id,
                           const std::vector<std::string>& memberNames) {
  std::string line = "id=" + id + "|type=" + raidLevelType(proposal.level);
  // Layout is written only for RAID5, and blockSize is left out for JBOD. A zero offset or size is
  // left out as well.
  if (proposal.level == RaidLevel::Raid5) line += std::string("|layout=") + raidLayoutName(proposal.layout);
  if (proposal.level != RaidLevel::Jbod) line += "|blockSize=" + std::to_string(proposal.blockSize);
  if (proposal.memberOffset) line += "|memberOffset=" + std::to_string(proposal.memberOffset);
  if (proposal.memberSize) line += "|memberSize=" + std::to_string(proposal.memberSize);
  line += "|components=";
  for (size_t i = 0; i < proposal.order.size(); ++i) {
    const size_t index = proposal.order[i];
    // Any index past the names, kAbsentMember included, is written as kMissingMember.
    line += (i ? "," : "") + (index < memberNames.size() ? memberNames[index] : std::string(kMissingMember));
  }
  return line;
}

}  // namespace raid
