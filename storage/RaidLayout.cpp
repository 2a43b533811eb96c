/*
 * Keeps one table that pairs each RAID5 layout with its name and is searched in both directions.
 * It also computes where a data block and its stripe's parity sit.
 */
#include "storage/RaidLayout.h"

namespace {

struct LayoutName {
  RaidLayout layout;
  const char* name;
};

constexpr LayoutName kNames[] = {
    {RaidLayout::LeftAsymmetric, "left-asymmetric"},
    {RaidLayout::LeftSymmetric, "left-symmetric"},
    {RaidLayout::RightAsymmetric, "right-asymmetric"},
    {RaidLayout::RightSymmetric, "right-symmetric"},
};

}  // namespace

const char* raidLayoutName(RaidLayout layout) {
  for (const LayoutName& entry : kNames)
    if (entry.layout == layout) return entry.name;
  // A value outside the table names nothing.
  return "";
}

bool parseRaidLayout(const std::string& name, RaidLayout& layout) {
  for (const LayoutName& entry : kNames) {
    if (name == entry.name) {
      layout = entry.layout;
      return true;
    }
  }
  return false;
}

std::string raidLayoutNames() {
  std::string names;
  for (const LayoutName& entry : kNames) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  return names;
}

// Example with four members and stripe 1: the left layouts put parity on member 4-1-1 = 2.
// Symmetric then puts data block 0 on member (2+1+0)%4 = 3, while asymmetric skips over the parity
// member, so data block 2 lands on member 3.
Raid5Place raid5Place(RaidLayout layout, size_t members, uint64_t stripe, uint64_t dataBlock) {
  const uint64_t n = members;
  const uint64_t turn = stripe % n;
  const bool left = layout == RaidLayout::LeftAsymmetric || layout == RaidLayout::LeftSymmetric;
  const uint64_t parity = left ? n - 1 - turn : turn;
  uint64_t member = 0;
  if (layout == RaidLayout::LeftSymmetric || layout == RaidLayout::RightSymmetric) {
    member = (parity + 1 + dataBlock) % n;
  } else {
    member = dataBlock >= parity ? dataBlock + 1 : dataBlock;
  }
  return Raid5Place{static_cast<size_t>(member), static_cast<size_t>(parity)};
}
