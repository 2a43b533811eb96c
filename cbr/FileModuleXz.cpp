#include "cbr/FileModuleXz.h"

#include <lzma.h>

#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/StreamInput.h"

namespace cbr {

namespace {
constexpr uint8_t kMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0};
// The stream flags: a zero byte, then the check type in the low nibble.
constexpr size_t kFlagsAt = 6;
// Enough for the largest dictionary the xz presets use (64 MiB at -9).
constexpr uint64_t kMemoryLimit = 96ull << 20;
// Streams are a multiple of four bytes long; zero padding in such groups may
// separate them.
constexpr uint64_t kPaddingUnit = 4;
constexpr uint64_t kLongestPadding = 65536;

bool streamStart(const uint8_t* data) {
  return std::memcmp(data, kMagic, sizeof kMagic) == 0 && data[kFlagsAt] == 0 && data[kFlagsAt + 1] < 0x10;
}

class Decoder {
 public:
  Decoder() { ok_ = lzma_stream_decoder(&stream_, kMemoryLimit, 0) == LZMA_OK; }
  ~Decoder() { lzma_end(&stream_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return ok_; }
  lzma_stream& stream() { return stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ok_ = false;
};

// The end of the stream at start, found by decoding it with its index and
// checks verified; 0 when it does not decode to its footer.
uint64_t streamEnd(dt::Reader& reader, StreamInput& input, uint64_t start, OutputBudget& budget) {
  uint8_t head[kFlagsAt + 2];
  if (start > reader.size() || reader.size() - start < sizeof head || !reader.read(start, head, sizeof head) ||
      !streamStart(head))
    return 0;
  Decoder decoder;
  if (!decoder.ok()) return 0;
  lzma_stream& xz = decoder.stream();
  input.seek(start);
  std::vector<uint8_t> out(kDecodeBuffer);
  for (;;) {
    if (!input.fill()) return 0;
    xz.next_in = input.data();
    xz.avail_in = input.available();
    xz.next_out = out.data();
    xz.avail_out = out.size();
    const lzma_ret status = lzma_code(&xz, LZMA_RUN);
    const size_t taken = input.available() - xz.avail_in;
    const size_t produced = out.size() - xz.avail_out;
    input.consume(taken);
    if (taken == 0 && produced == 0 && status != LZMA_STREAM_END) return 0;
    if (!budget.spend(produced, input.position())) return 0;
    if (status == LZMA_STREAM_END) return input.position();
    if (status != LZMA_OK) return 0;
  }
}

// Where the zero padding at pos ends, when it comes in whole groups of four.
uint64_t paddingEnd(ByteSource& source, uint64_t pos) {
  uint8_t group[kPaddingUnit];
  uint64_t at = pos;
  while (at - pos < kLongestPadding && source.read(at, group, sizeof group) && group[0] == 0 && group[1] == 0 &&
         group[2] == 0 && group[3] == 0)
    at += kPaddingUnit;
  return at;
}
}  // namespace

bool FileModuleXz::check(const uint8_t* data, size_t length) {
  return length >= kFlagsAt + 2 && streamStart(data);
}

bool FileModuleXz::analyze(dt::Reader& reader, FoundFile& file) {
  StreamInput input(reader, 0);
  ByteSource source(reader);
  OutputBudget budget;
  uint64_t end = streamEnd(reader, input, 0, budget);
  if (end == 0) return false;
  // Streams written one after the other are one file, with the padding
  // between them; padding with no stream after it is the disk's, not the file's.
  for (;;) {
    const uint64_t next = streamEnd(reader, input, paddingEnd(source, end), budget);
    if (next == 0) break;
    end = next;
  }
  file.reset();
  file.size = end;
  file.setType("xz");
  return true;
}

}  // namespace cbr
