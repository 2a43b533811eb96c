#pragma once
// The four ways a RAID5 set places its parity and data blocks, and their names
// in a driver line ("layout=left-symmetric").
#include <cstddef>
#include <cstdint>
#include <string>

enum class RaidLayout : uint8_t {
  // Parity starts on the last member and moves one member to the left per
  // stripe; data fills the other members from the first. The default, so a
  // line written before layouts existed keeps its meaning.
  LeftAsymmetric,
  // Parity as above; data starts on the member after the parity and wraps
  // round (Linux software RAID's default).
  LeftSymmetric,
  // Parity starts on the first member and moves one member to the right.
  RightAsymmetric,
  RightSymmetric,
};

inline constexpr RaidLayout kRaidLayouts[] = {RaidLayout::LeftAsymmetric, RaidLayout::LeftSymmetric,
                                              RaidLayout::RightAsymmetric, RaidLayout::RightSymmetric};

// "left-asymmetric", "left-symmetric", "right-asymmetric", "right-symmetric".
const char* raidLayoutName(RaidLayout layout);
// The layout a name stands for; false for anything else (empty included).
bool parseRaidLayout(const std::string& name, RaidLayout& layout);
// The names joined by ", ", for messages.
std::string raidLayoutNames();

// Where one data block of a RAID5 set lives. members >= 2; dataBlock is the
// block's number within its stripe (0 .. members - 2).
struct Raid5Place {
  size_t member;  // the member holding the data block
  size_t parity;  // the member holding the stripe's parity
};
Raid5Place raid5Place(RaidLayout layout, size_t members, uint64_t stripe, uint64_t dataBlock);
