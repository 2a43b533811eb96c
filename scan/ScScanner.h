#pragma once
// The sector scanner: every sector the scan reads is tested against the
// on-disk structures and the hits go into the ScanResults. ScScannerWithCbr
// also hands each sector to the content scanner (Deep Scan).
#include <cstdint>

#include "main/InterfaceCallback.h"
#include "storage/PromptingReader.h"
#include "scan/ScanResults.h"
#include "scan/SectorsCollector.h"
#include "storage/Reader.h"

namespace cbr {
class Scanner;
}

class ScScanner : public SectorsCollector, public UsesInterfaceCallback {
 public:
  // Drops the results at or after startLba and reports the counters that remain.
  ScScanner(ScanResults& results, uint32_t windowSectors, Lba startLba, uint32_t lookahead,
            InterfaceCallback* callback = nullptr);

  // Processes the held sectors and stores the runs in progress; only then are
  // the results complete. A Cancel while the last sectors are processed ends
  // the processing; what was found is stored all the same.
  void finish();

  uint64_t ntfsRecordCount() const { return ntfsRecords_; }
  // The header of the Source's sound GPT lies at lba: when the scan reads that
  // sector the table counts as one partition table. The GPT's soundness rests
  // on both copies, which only a reader of the whole Source can judge.
  void countGptAt(Lba lba) {
    gptLba_ = lba;
    hasGpt_ = true;
  }
  // The code page whose rules apply to short names on the Source (932 = Shift-JIS).
  void setSourceCodePage(uint32_t codePage) { sourceCodePage_ = codePage; }

 protected:
  void processSector(const uint8_t* sector, uint64_t lba, uint32_t remaining) override;

 private:
  void dropFrom(Lba startLba);
  void classifyDirectory(ConstArray sector, Lba lba);
  void classifyNtfsRecord(ConstArray window, Lba lba);
  void storeDirectoryRun();
  void storeRecordRun();
  void reportCounters();

  ScanResults& results_;
  uint32_t sourceCodePage_ = 0;
  bool hasDirRun_ = false;
  DirectoryRun dirRun_;
  bool hasRecordRun_ = false;
  NtfsRecordRun recordRun_;
  uint64_t ntfsRecords_ = 0;
  bool hasGpt_ = false;
  Lba gptLba_ = 0;
};

class ScScannerWithCbr : public ScScanner {
 public:
  ScScannerWithCbr(ScanResults& results, uint32_t windowSectors, Lba startLba, uint32_t lookahead,
                   cbr::Scanner& contentScanner, InterfaceCallback* callback = nullptr);

 protected:
  void processSector(const uint8_t* sector, uint64_t lba, uint32_t remaining) override;

 private:
  cbr::Scanner& contentScanner_;
};

// Feeds what the prompting Reader reads straight into the collector's window.
class ScScannerReaderListener : public Reader::Listener {
 public:
  explicit ScScannerReaderListener(SectorsCollector& collector) : collector_(collector) {}
  uint8_t* buffer() override { return collector_.writePointer(); }
  size_t capacity() const override { return collector_.writeCapacity(); }
  void process(uint64_t lba, uint64_t count) override;
  uint64_t sectorsRead() const { return sectorsRead_; }

 private:
  SectorsCollector& collector_;
  uint64_t sectorsRead_ = 0;
};

// A reader that lets the user cancel before every read it passes on (the
// content scanner's own reads during a Deep Scan).
class ReaderIC : public dt::Reader, public UsesInterfaceCallback {
 public:
  explicit ReaderIC(dt::Reader& inner) : inner_(inner) { setSize(inner.size()); }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    check();
    return inner_.read(offset, buffer, length);
  }

 private:
  dt::Reader& inner_;
};

// The Source code page from a character-set name such as "CP932" (0 when it names none).
uint32_t codePageOfCharset(const std::string& charset);
