#include "cbr/FileModuleBzip2.h"

#include <bzlib.h>

#include <cstring>
#include <vector>

#include "cbr/StreamInput.h"

namespace cbr {

namespace {
// "BZh", the block size in hundreds of kilobytes, then the first block's magic
// or, for an empty stream, the end-of-stream magic.
constexpr size_t kHeader = 4;
constexpr uint8_t kBlockMagic[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr uint8_t kEndMagic[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};

bool streamStart(const uint8_t* data) {
  return data[0] == 'B' && data[1] == 'Z' && data[2] == 'h' && data[3] >= '1' && data[3] <= '9' &&
         (std::memcmp(data + kHeader, kBlockMagic, sizeof kBlockMagic) == 0 ||
          std::memcmp(data + kHeader, kEndMagic, sizeof kEndMagic) == 0);
}

class Decompressor {
 public:
  Decompressor() { ok_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
  ~Decompressor() {
    if (ok_) BZ2_bzDecompressEnd(&stream_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  bool ok() const { return ok_; }
  bz_stream& stream() { return stream_; }

 private:
  bz_stream stream_{};
  bool ok_ = false;
};

// The end of the stream at start, found by decoding it (its block and stream
// CRCs checked by the library); 0 when it does not decode to its end.
uint64_t streamEnd(dt::Reader& reader, StreamInput& input, uint64_t start, OutputBudget& budget) {
  uint8_t head[kHeader + sizeof kBlockMagic];
  if (start > reader.size() || reader.size() - start < sizeof head || !reader.read(start, head, sizeof head) ||
      !streamStart(head))
    return 0;
  Decompressor decompressor;
  if (!decompressor.ok()) return 0;
  bz_stream& bz = decompressor.stream();
  input.seek(start);
  std::vector<char> out(kDecodeBuffer);
  for (;;) {
    if (!input.fill()) return 0;
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    bz.avail_in = static_cast<unsigned>(input.available());
    bz.next_out = out.data();
    bz.avail_out = static_cast<unsigned>(out.size());
    const int status = BZ2_bzDecompress(&bz);
    const size_t taken = input.available() - bz.avail_in;
    const size_t produced = out.size() - bz.avail_out;
    input.consume(taken);
    if (taken == 0 && produced == 0 && status != BZ_STREAM_END) return 0;
    if (!budget.spend(produced, input.position())) return 0;
    if (status == BZ_STREAM_END) return input.position();
    if (status != BZ_OK) return 0;
  }
}
}  // namespace

bool FileModuleBzip2::check(const uint8_t* data, size_t length) {
  return length >= kHeader + sizeof kBlockMagic && streamStart(data);
}

bool FileModuleBzip2::analyze(dt::Reader& reader, FoundFile& file) {
  StreamInput input(reader, 0);
  OutputBudget budget;
  uint64_t end = streamEnd(reader, input, 0, budget);
  if (end == 0) return false;
  // Streams written one after the other (bzip2 -c a >x; bzip2 -c b >>x, or a
  // parallel compressor's pieces) are one file.
  while (const uint64_t next = streamEnd(reader, input, end, budget)) end = next;
  file.reset();
  file.size = end;
  file.setType("bz2");
  return true;
}

}  // namespace cbr
