#include "cbr/FileModuleZstd.h"

#include <zstd.h>

#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"
#include "cbr/StreamInput.h"

namespace cbr {

namespace {
constexpr uint32_t kFrameMagic = 0xFD2FB528;
// Sixteen magic numbers, the low nibble free, each followed by a 32-bit length.
constexpr uint32_t kSkippableMagic = 0x184D2A50;
constexpr uint32_t kSkippableMask = 0xFFFFFFF0;
constexpr uint64_t kSkippableHeader = 8;
// The frame header descriptor's reserved bit.
constexpr uint8_t kReservedBit = 0x08;
// The window the zstd tool itself decodes without being told more: 128 MiB.
constexpr int kLargestWindowLog = 27;

bool isSkippable(uint32_t magic) { return (magic & kSkippableMask) == kSkippableMagic; }

class Decoder {
 public:
  Decoder() : context_(ZSTD_createDCtx()) {
    if (context_) ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kLargestWindowLog);
  }
  ~Decoder() { ZSTD_freeDCtx(context_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ZSTD_DCtx* context() { return context_; }

 private:
  ZSTD_DCtx* context_;
};

// The end of the zstd frame at start, found by decoding it (its checksum
// verified when it has one); 0 when it does not decode to its end.
uint64_t frameEnd(StreamInput& input, Decoder& decoder, uint64_t start, OutputBudget& budget) {
  ZSTD_DCtx* context = decoder.context();
  if (!context) return 0;
  ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
  input.seek(start);
  std::vector<uint8_t> out(kDecodeBuffer);
  for (;;) {
    if (!input.fill()) return 0;
    ZSTD_inBuffer in = {input.data(), input.available(), 0};
    ZSTD_outBuffer sink = {out.data(), out.size(), 0};
    const size_t status = ZSTD_decompressStream(context, &sink, &in);
    input.consume(in.pos);
    if (ZSTD_isError(status)) return 0;
    if (in.pos == 0 && sink.pos == 0 && status != 0) return 0;
    if (!budget.spend(sink.pos, input.position())) return 0;
    // The decoder stops at the frame's end and leaves what follows untaken.
    if (status == 0) return input.position();
  }
}

// What the frames of one file share: the chunk read last, one decoder, and the output budget.
struct Frames {
  explicit Frames(dt::Reader& reader) : source(reader), input(reader, 0) {}
  ByteSource source;
  StreamInput input;
  Decoder decoder;
  OutputBudget budget;
  int count = 0;  // zstd frames, not skippable ones
};

// The end of the frame (of either kind) at start; 0 when there is none.
uint64_t anyFrameEnd(dt::Reader& reader, Frames& frames, uint64_t start) {
  ByteSource& source = frames.source;
  uint8_t head[kSkippableHeader];
  if (!source.read(start, head, 4)) return 0;
  const uint32_t magic = le32(ConstArray(head, 4), 0);
  if (isSkippable(magic)) {
    if (!source.read(start, head, sizeof head)) return 0;
    const uint64_t end = start + kSkippableHeader + le32(ConstArray(head, sizeof head), 4);
    return end <= reader.size() ? end : 0;
  }
  if (magic != kFrameMagic) return 0;
  const uint64_t end = frameEnd(frames.input, frames.decoder, start, frames.budget);
  if (end != 0) ++frames.count;
  return end;
}
}  // namespace

bool FileModuleZstd::check(const uint8_t* data, size_t length) {
  if (length < 5) return false;
  const uint32_t magic = le32(ConstArray(data, 4), 0);
  return (magic == kFrameMagic && (data[4] & kReservedBit) == 0) || isSkippable(magic);
}

bool FileModuleZstd::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    Frames frames(reader);
    // Frames written one after the other (zstd -c a >x; zstd -c b >>x, or a
    // multi-threaded writer's pieces) are one file, with the skippable frames
    // that carry metadata among them; a file needs at least one real frame.
    uint64_t end = 0;
    while (const uint64_t next = anyFrameEnd(reader, frames, end)) end = next;
    if (frames.count == 0) return false;
    file.reset();
    file.size = end;
    file.setType("zst");
    return true;
  });
}

}  // namespace cbr
