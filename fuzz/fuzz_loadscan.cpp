// The saved-scan reader over arbitrary bytes, both as the serialisation itself
// and as a packed file: it must end in a result or the "Unserializer" error,
// never read out of bounds or allocate more than the input can describe.
// Whatever it accepts must serialise to a form that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "scan/SavedScanFormat.h"

namespace {

struct Parsed {
  ScanExtent extent;
  ScanResults results;
  std::vector<FoundFile> found;
};

bool parse(const std::string& bytes, Parsed& out) {
  Unserializer in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  try {
    uint64_t version = 0;
    if (!readScanHeader(in, version, out.extent)) return false;
    readScanBody(in, version, out.results, out.found);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

void check(const std::string& bytes) {
  Parsed first;
  if (!parse(bytes, first)) return;
  const std::string canonical = serializeScan(first.extent, first.results, first.found);
  Parsed second;
  if (!parse(canonical, second)) __builtin_trap();
  if (serializeScan(second.extent, second.results, second.found) != canonical) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // The bytes as the serialisation, and as a packed file around one.
  check(raw);
  std::string unpacked;
  if (unpackBytes(raw, unpacked)) check(unpacked);
  return 0;
}
