// The pattern file loader over arbitrary text: records syntax, escape notation,
// signature placement. Whatever loads must then match a sector without reading
// outside it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cbr/CString.h"
#include "cbr/PatternsFile.h"
#include "cbr/Scanner.h"
#include "main/ConfigFile.h"
#include "storage/Sector.h"

namespace {

class NoSource : public dt::Reader {
 public:
  bool read(uint64_t, void*, uint64_t) override { return false; }
};

class Ignore : public cbr::Scanner::Callback {
 public:
  void found(const FoundFile&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    cbr::unescapeCString(text);
  } catch (const std::runtime_error&) {
  }

  static const cbr::ModuleRegistry registry = [] {
    cbr::ModuleRegistry r;
    cbr::registerFileModules(r);
    return r;
  }();
  std::vector<Config> records;
  if (!parseRecordsText(records, text, "Type", '#')) return 0;
  std::vector<cbr::Pattern> patterns;
  try {
    patterns = cbr::buildPatterns(records, registry);
  } catch (const std::runtime_error&) {
    return 0;
  }
  // The sector is exactly 512 bytes on the heap, so a signature read past it is caught.
  std::vector<uint8_t> sector(kSectorSize);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = size ? data[i % size] : 0;
  NoSource source;
  Ignore ignore;
  cbr::Scanner scanner(source, registry);
  scanner.setPatterns(std::move(patterns), &ignore);
  scanner.scanSector(0, sector.data(), sector.size());
  scanner.scanSector(kSectorSize, sector.data(), sector.size());
  scanner.finish(1024);
  return 0;
}
