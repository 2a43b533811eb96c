// The GPT as the analysis meets it on a disk: any bytes as a whole small disk,
// read for its table (both copies), repaired into changes and shown with what
// is damaged. Headers may name any sector, counts and sizes of any value.
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "discovery/GptRebuild.h"
#include "discovery/GptTable.h"
#include "discovery/Views.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 * kSectorSize || size > 2 * ondisk::kGptMaxEntriesBytes) return 0;
  std::vector<uint8_t> disk(data, data + size - size % kSectorSize);
  Driver driver(std::make_shared<dt::ReaderMemory>(std::move(disk)));
  readGptTable(driver);
  std::vector<LayoutChange> changes;
  rebuildGpt(driver, changes);
  std::ostringstream view;
  viewGpt(view, driver, changes);
  return 0;
}
