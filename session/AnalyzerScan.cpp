// The three scan operations of the Analyzer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "cbr/ModuleRegistry.h"
#include "cbr/Scanner.h"
#include "discovery/FsKinds.h"
#include "discovery/GptTable.h"
#include "main/DataDirectory.h"
#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "storage/PromptingReader.h"
#include "session/Analyzer.h"
#include "scan/ScScanner.h"

namespace {
// Sectors per collector window, and how many sectors must follow a sector in memory before it is
// processed.
constexpr uint32_t kWindowSectors = 256;
constexpr uint32_t kLookahead = 3;

// Collects the files the content scanner reports into the Analyzer's list.
class CbrScannerCallback : public cbr::Scanner::Callback {
 public:
  CbrScannerCallback(std::vector<FoundFile>& list, InterfaceCallback* progress) : list_(list), progress_(progress) {}
  // Files are kept in the order the content scanner reports them; the progress value is the length
  // of the list.
  void found(const FoundFile& file) override {
    list_.push_back(file);
    if (progress_) progress_->setValue(kValueCbrFiles, list_.size());
  }

 private:
  std::vector<FoundFile>& list_;
  InterfaceCallback* progress_;
};
}  // namespace

void Analyzer::reset(DriverPtr driver) {
  driver_ = std::move(driver);
  clearScanResults();
  extent_ = ScanExtent();
  // The extent names the Source from the start, so a scan saved from this
  // Source loads without the different-drive question.
  if (driver_) extent_.description = driver_->facts().savedLabel;
  scanKind_ = ScanKind::Deep;
  saved_ = true;
}

void Analyzer::clearScanResults() {
  results_.clear();
  foundFiles_.clear();
  foundFilesNote_.clear();
  collection_.clear();
  selected_.reset();
  currentTree_.reset();
  layout_.clear();
  changes_.clear();
  saved_ = true;
}

Driver& Analyzer::driver() const {
  if (!driver_) throw InternalError("DriveDescr(17)");
  return *driver_;
}

void Analyzer::dropFoundFilesFrom(uint64_t startLba) {
  // lower_bound needs foundFiles_ sorted by byte offset; files at or after the new start go, so
  // the rescan does not list them twice.
  uint64_t offset = startLba * kSectorSize;
  auto first = std::lower_bound(foundFiles_.begin(), foundFiles_.end(), offset,
                                [](const FoundFile& f, uint64_t at) { return f.offset < at; });
  foundFiles_.erase(first, foundFiles_.end());
}

VolumeParams Analyzer::probeStartSector(Lba startLba) {
  Driver& source = driver();
  std::vector<uint8_t> sector(kSectorSize);
  // A failed read gives default VolumeParams, the same as no volume found.
  if (!source.readSectors(startLba, 1, sector.data())) return {};
  ConstArray view(sector.data(), kSectorSize);
  VolumeParams params;
  // The first kind whose readBoot accepts the sector wins, so the order of fsKinds() decides.
  for (const FsKindFacts* facts : fsKinds())
    if (facts->readBoot(startLba, view, params)) return params;
  return {};
}

void Analyzer::quickScan(Lba startLba, const VolumeParams& params, InterfaceCallback* callback,
                         const AnalyzerScanOptions& options) {
  Driver& source = driver();
  dropFoundFilesFrom(startLba);
  // Building the scanner drops the results at or after startLba.
  ScScanner scanner(results_, kWindowSectors, startLba, kLookahead, callback);
  scanner.setSourceCodePage(codePageOfCharset(options.oemCharset));
  ScScannerReaderListener listener(scanner);
  Reader reader(source, listener, interface_, std::string(), options.readErrorMode);
  reader.setInterfaceCallback(callback);
  // Each piece of the plan is read in whole windows so no request outgrows the collector.
  auto readRange = [&](uint64_t lba, uint64_t count) {
    // Clamps to the Source's end: 1000 sectors, lba 990, count 20 reads 10; an lba past the end
    // reads nothing.
    count = std::min<uint64_t>(count, source.sectorCount() > lba ? source.sectorCount() - lba : 0);
    if (count) reader.readRange(lba, count);
  };
  try {
    // The start sector is read before the plan's runs.
    readRange(startLba, 1);
    if (const FsKindFacts* facts = fsKindFacts(volumeKind(params)))
      for (const SectorRun& run : facts->quickScanPlan(params, source.sectorCount())) readRange(run.lba, run.count);
  } catch (const InterruptedException&) {
    DebugLog() << "Analyzer(248)" << "\n";
  }
  scanner.finish();
  scanKind_ = ScanKind::Quick;
  extent_ = ScanExtent{source.facts().savedLabel, startLba, 0};
}

std::string Analyzer::patternsFile() const { return patternsFile_.empty() ? dataFile("cbr.files") : patternsFile_; }

int Analyzer::patternsProblem() const {
  // Opened, not only looked at: a folder or an unreadable file fails here too.
  const int fd = ::open(patternsFile().c_str(), O_RDONLY | O_CLOEXEC);
  // errno is taken before close can change it.
  if (fd < 0) return errno;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  // A file that opens but is not a regular file counts as EINVAL.
  return regular ? 0 : EINVAL;
}

uint64_t Analyzer::scan(Lba startLba, uint64_t count, InterfaceCallback* callback, const AnalyzerScanOptions& options) {
  Driver& source = driver();
  dropFoundFilesFrom(startLba);
  ReaderIC readerIC(*source.reader());
  readerIC.setInterfaceCallback(callback);
  cbr::ModuleRegistry registry;
  cbr::registerFileModules(registry);
  cbr::Scanner contentScanner(readerIC, registry);
  CbrScannerCallback found(foundFiles_, callback);
  contentScanner.load(patternsFile(), &found);

  uint64_t delivered = 0;
  {
    ScScannerWithCbr scanner(results_, kWindowSectors, startLba, kLookahead, contentScanner, callback);
    scanner.setSourceCodePage(codePageOfCharset(options.oemCharset));
    // The header of a sound GPT is counted as one partition table at its own LBA.
    if (const GptTable gpt = readGptTable(source); gpt.found) scanner.countGptAt(gpt.header.myLba);
    if (callback) callback->setValue(kValueCbrFiles, foundFiles_.size());
    ScScannerReaderListener listener(scanner);
    Reader reader(source, listener, interface_, _(kDeepScanWarning), options.readErrorMode);
    reader.setInterfaceCallback(callback);
    try {
      reader.readRange(startLba, count);
    } catch (const InterruptedException&) {
      DebugLog() << "Analyzer(190)" << "\n";
    }
    // The count of sectors actually read, which is smaller than count after a Cancel.
    delivered = listener.sectorsRead();
    // The last sectors go to the content scanner too, before it closes the range.
    scanner.finish();
  }
  // The sector scanner's scope has ended, so every sector has reached the content scanner. It
  // closes the range at the requested end's byte offset, and a Cancel here still lets the note and
  // extent be set.
  try {
    contentScanner.finish((startLba + count) * kSectorSize);
  } catch (const InterruptedException&) {
  }
  foundFilesNote_ = contentScanner.cutNote();
  scanKind_ = ScanKind::Deep;
  saved_ = false;
  // The extent ends after the delivered sectors; it starts at 0 because results below startLba are
  // kept.
  extent_ = ScanExtent{source.facts().savedLabel, 0, startLba + delivered};
  return delivered;
}
