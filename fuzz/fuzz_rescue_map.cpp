// The rescue map parser over arbitrary bytes. A map it accepts must hold
// blocks that follow each other, write back to text that reads as the same
// map, and load into the block list with every byte in the state it had. The
// Source its heading names reads back the same once written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "clone/BlockMap.h"
#include "clone/RescueMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rescue::MapSource source = rescue::parseMapSource(reinterpret_cast<const char*>(data), size);
  // A name holding a line break is never written: it would end its comment line.
  if (source.name.find('\r') == std::string::npos) {
    const std::string heading = rescue::formatMap(rescue::MapText(), rescue::mapSourceComments(source));
    if (!(rescue::parseMapSource(heading.data(), heading.size()) == source)) __builtin_trap();
  }

  rescue::MapText map;
  const rescue::ParseResult result = rescue::parseMap(reinterpret_cast<const char*>(data), size, map);
  if (!result.ok()) {
    if (result.line == 0 && result.error != rescue::MapError::NoStatusLine) __builtin_trap();
    return 0;
  }
  if (!rescue::isCurrentStatus(map.currentStatus)) __builtin_trap();
  std::map<char, uint64_t> bytes;
  for (size_t i = 0; i < map.blocks.size(); ++i) {
    const rescue::Block& block = map.blocks[i];
    if (block.size == 0 || !rescue::isBlockStatus(block.status)) __builtin_trap();
    if (i > 0 && block.pos != map.blocks[i - 1].pos + map.blocks[i - 1].size) __builtin_trap();
    bytes[block.status] += block.size;
  }

  const std::string text = rescue::formatMap(map, {"fuzz"});
  rescue::MapText again;
  if (!rescue::parseMap(text.data(), text.size(), again).ok() || !(again == map)) __builtin_trap();

  if (map.blocks.empty()) return 0;
  const rescue::Block& last = map.blocks.back();
  rescue::BlockMap blocks;
  if (!blocks.assign(map.blocks, last.pos + last.size)) __builtin_trap();
  const uint64_t first = map.blocks.front().pos;
  for (const auto& [status, count] : bytes)
    if (blocks.bytes(status, first, last.pos + last.size) != count) __builtin_trap();
  return 0;
}
