// RAID parameter detection over members cut from arbitrary bytes: the data
// decides the member count and sizes, and every arrangement the search tries
// reads the structures that data holds. Nothing may read out of bounds, throw
// or trip the sanitizers.
#include <cstdint>
#include <memory>
#include <vector>

#include "raid/RaidDetect.h"
#include "storage/ReaderMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t count = 2 + data[0] % 3;
  const size_t unit = data[1] % 2 ? 512 : 4096;
  const uint8_t* bytes = data + 2;
  const size_t length = size - 2;
  std::vector<dt::ReaderPtr> members;
  for (size_t i = 0; i < count; ++i) {
    // Each member: its share of the input, repeated out to a size that lets
    // block sizes past the first be tried.
    std::vector<uint8_t> member(unit * (64 + i % 2));
    const size_t share = length / count;
    for (size_t at = 0; at < member.size() && share; ++at) member[at] = bytes[i * share + at % share];
    members.push_back(std::make_shared<dt::ReaderMemory>(std::move(member)));
  }
  raid::RaidDetectLimits limits;
  limits.readBudget = uint64_t{4} << 20;
  const raid::RaidDetection detection = raid::detectRaid(members, limits);
  for (const raid::RaidProposal& p : detection.proposals) raid::raidDriverLine(p, "set", {"a", "b", "c", "d"});
  return 0;
}
