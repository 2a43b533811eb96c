/*
 * Builds a RaidProposal from the md superblocks on the members. memberSuperblock picks each
 * member's best superblock. proposalFromSuperblocks takes the first member that has one as the
 * reference and maps its level and layout. It then requires every member to have a superblock that
 * agrees with the reference, and it fills the slot order from the members' roles. Once any
 * superblock is found, every rejection leaves `unusable` set.
 */
#include "raid/MdProposal.h"

#include <algorithm>
#include <cstring>

#include "ondisk/md/MdSuperblock.h"
#include "storage/Sector.h"

namespace raid {

namespace {

// The newest sound superblock on a member.
std::optional<ondisk::MdSuperblock> memberSuperblock(dt::Reader& member) {
  std::optional<ondisk::MdSuperblock> best;
  std::vector<uint8_t> bytes(ondisk::kMdSuperblockBytes);
  for (uint64_t offset : ondisk::mdSuperblockOffsets(member.size())) {
    if (!member.read(offset, bytes.data(), bytes.size())) continue;
    auto sb = ondisk::decodeMdSuperblock(ConstArray(bytes.data(), ondisk::kMdSuperblockBytes), offset, member.size());
    // Only superblocks whose checksum matches count, and offsets that cannot be read are skipped.
    // The highest event count wins; on a tie the first one found stays.
    if (sb && sb->checksumMatches && (!best || sb->events > best->events)) best = sb;
  }
  return best;
}

bool layoutOf(uint32_t mdLayout, RaidLayout& layout) {
  switch (static_cast<ondisk::MdRaid5Layout>(mdLayout)) {
    case ondisk::MdRaid5Layout::LeftAsymmetric: layout = RaidLayout::LeftAsymmetric; return true;
    case ondisk::MdRaid5Layout::RightAsymmetric: layout = RaidLayout::RightAsymmetric; return true;
    case ondisk::MdRaid5Layout::LeftSymmetric: layout = RaidLayout::LeftSymmetric; return true;
    case ondisk::MdRaid5Layout::RightSymmetric: layout = RaidLayout::RightSymmetric; return true;
  }
  return false;
}

}  // namespace

std::optional<RaidProposal> proposalFromSuperblocks(const std::vector<dt::ReaderPtr>& members, bool& unusable) {
  unusable = false;
  std::vector<std::optional<ondisk::MdSuperblock>> found;
  bool any = false;
  for (const dt::ReaderPtr& member : members) {
    found.push_back(memberSuperblock(*member));
    any = any || found.back().has_value();
  }
  if (!any) return std::nullopt;
  // From here on, an early return means superblocks exist but cannot be used; success clears the
  // flag again.
  unusable = true;
  const ondisk::MdSuperblock first = **std::find_if(found.begin(), found.end(), [](auto& sb) { return sb.has_value(); });
  RaidProposal proposal;
  proposal.superblockVersion = ondisk::mdVersionText(first);
  if (first.level == ondisk::kMdLevelRaid5) {
    proposal.level = RaidLevel::Raid5;
    if (!layoutOf(first.layout, proposal.layout)) return std::nullopt;
  } else if (first.level == ondisk::kMdLevelRaid0) {
    proposal.level = RaidLevel::Raid0;
  } else if (first.level == ondisk::kMdLevelLinear) {
    proposal.level = RaidLevel::Jbod;
  } else {
    return std::nullopt;
  }
  const size_t slots = first.raidDisks;
  const size_t absentAllowed = proposal.level == RaidLevel::Raid5 ? 1 : 0;
  // Only RAID5 may lack one member: 3 slots with 2 members pass for RAID5 but not for RAID0 or
  // linear, and more members than slots always fail.
  if (slots < 2 || slots > members.size() + absentAllowed || members.size() > slots) return std::nullopt;
  // Chunks must be whole sectors and at most 1 GiB; linear sets have no chunk and get blockSize 0.
  if (proposal.level != RaidLevel::Jbod &&
      (first.chunkBytes == 0 || first.chunkBytes % kSectorSize != 0 || first.chunkBytes > (uint64_t{1} << 30)))
    return std::nullopt;
  proposal.blockSize = proposal.level == RaidLevel::Jbod ? 0 : first.chunkBytes;
  proposal.memberOffset = first.dataOffsetBytes;
  proposal.memberSize = first.dataBytes;
  // order[slot] holds a member index; slots that no member claims stay kAbsentMember.
  proposal.order.assign(slots, kAbsentMember);
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& sb = found[i];
    // Every member must belong to this set, in one place of its own, with its
    // data where the others keep theirs: a driver line has one memberOffset.
    if (!sb || std::memcmp(sb->setUuid, first.setUuid, 16) != 0 || sb->level != first.level ||
        sb->layout != first.layout || sb->chunkBytes != first.chunkBytes || sb->raidDisks != first.raidDisks ||
        sb->dataOffsetBytes != first.dataOffsetBytes || sb->role < 0 || proposal.order[sb->role] != kAbsentMember)
      return std::nullopt;
    proposal.order[sb->role] = i;
    // A concatenation of members of different sizes needs a size per member.
    if (proposal.level == RaidLevel::Jbod && sb->dataBytes != first.dataBytes) return std::nullopt;
    // A nonzero memberSize shrinks to the smallest nonzero dataBytes, and zero dataBytes leave it
    // unchanged; a zero memberSize takes the next nonzero value.
    if (sb->dataBytes && (!proposal.memberSize || sb->dataBytes < proposal.memberSize))
      proposal.memberSize = sb->dataBytes;
    if (proposal.memberOffset > members[i]->size()) return std::nullopt;
    // A member too short for memberOffset + memberSize sets memberSize to 0.
    if (proposal.memberSize > members[i]->size() - proposal.memberOffset) proposal.memberSize = 0;
  }
  unusable = false;
  proposal.confidence = 1.0;
  return proposal;
}

}  // namespace raid
