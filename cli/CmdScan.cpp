// tvx scan SOURCE [SCAN]: scan, build the file-system list and print it.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/FsStep.h"
#include "cli/Json.h"
#include "cli/ScanStep.h"
#include "discovery/SectorSizeNote.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "discovery/FileSystemInfo.h"
#include "storage/Sector.h"

namespace cli {

namespace {

// Columns of the Select Partition list.
std::string row(const std::string& index, const std::string& name, const std::string& start,
                const std::string& sectors, const std::string& size) {
  // Each column is padded to its width and always keeps at least one trailing space; "#" at width
  // 7 becomes "#" followed by six spaces, and a 7-character text just gets one space, so columns
  // never run together.
  auto pad = [](std::string text, size_t width) {
    if (text.size() + 1 < width) text.resize(width, ' ');
    else text += ' ';
    return text;
  };
  return pad(index, 7) + pad(name, 19) + pad(start, 14) + pad(sectors, 15) + size;
}

bool usesTables(const Analyzer& analyzer) {
  return analyzer.driver().facts().usesPartitionTables;
}

// The span between the extent's ends, or 0 when the end is not past the start, which avoids an
// unsigned wrap.
uint64_t foundSectors(const Analyzer& analyzer) {
  const ScanExtent& extent = analyzer.extent();
  return extent.endLba > extent.startLba ? extent.endLba - extent.startLba : 0;
}

// The header is printed only when at least one row follows it; rows are numbered from 0 in list
// order, the same index the JSON form gives.
void printText(const Analyzer& analyzer) {
  std::printf("%s\n", countersLine(analyzer).c_str());
  std::vector<const LayoutEntry*> list = analyzer.selectPartitionList();
  if (!list.empty() || !analyzer.foundFiles().empty())
    std::printf("%s\n", row("#", _("File system"), _("Start LBA"), _("Sectors"), _("Size")).c_str());
  for (size_t i = 0; i < list.size(); ++i) {
    const LayoutEntry& entry = *list[i];
    // The sector count is widened to 64 bits before multiplying, so large file systems do not
    // overflow the byte size.
    std::printf("%s\n", row(std::to_string(i), fileSystemDisplayName(entry), formatCount(entry.lba),
                            formatCount(entry.layoutSectors), formatSize(uint64_t{entry.layoutSectors} * kSectorSize))
                            .c_str());
  }
  // Found Files get a single extra row labelled "found" after the listed file systems.
  if (!analyzer.foundFiles().empty()) {
    const uint64_t sectors = foundSectors(analyzer);
    const tree::MapNames names = analyzer.foundFilesNames();
    std::printf("%s\n",
                row("found", _(names.name), _(names.coverage), formatCount(sectors), formatSize(sectors * kSectorSize)).c_str());
  }
  std::string unreadable = unreadableText(analyzer);
  if (!unreadable.empty()) std::printf("%s%s\n", _("Unreadable: "), unreadable.c_str());
}

// One object per listed file system; "components" maps each component name to its status, worked
// out with the analyzer's changes and whether the driver uses partition tables.
std::string jsonRow(const Analyzer& analyzer, const LayoutEntry& entry, size_t index) {
  std::string out = "{\"index\": " + std::to_string(index);
  out += ", \"kind\": " + jsonString(fileSystemKindWord(entry));
  out += ", \"variant\": " + jsonString(fileSystemVariantWord(entry));
  out += ", \"startLba\": " + std::to_string(entry.lba);
  out += ", \"sectors\": " + std::to_string(entry.layoutSectors);
  out += ", \"bytes\": " + std::to_string(uint64_t{entry.layoutSectors} * kSectorSize);
  out += ", \"components\": {";
  bool first = true;
  for (const ComponentState& state : fileSystemComponents(entry, analyzer.changes(), usesTables(analyzer))) {
    out += std::string(first ? "" : ", ") + jsonString(state.name) + ": " + jsonString(state.status);
    first = false;
  }
  return out + "}}";
}

// The counters are the sizes of the scan's result lists, and "cbrFiles" is the number of Found
// Files.
void printJson(const Analyzer& analyzer) {
  const ScanResults& r = analyzer.results();
  std::string out = "{\"counters\": {";
  out += "\"partitionTables\": " + std::to_string(r.partitionTables.size());
  out += ", \"bootSectors\": " + std::to_string(r.bootSectors.size());
  out += ", \"fats\": " + std::to_string(r.fatStarts.size());
  out += ", \"directories\": " + std::to_string(r.directoryRuns.size());
  out += ", \"ntfsFiles\": " + std::to_string(r.ntfsRecordCount());
  out += ", \"ntfsSystemFiles\": " + std::to_string(r.ntfsSystemRecords.size());
  out += ", \"cbrFiles\": " + std::to_string(analyzer.foundFiles().size());
  out += "}, \"rows\": [";
  std::vector<const LayoutEntry*> list = analyzer.selectPartitionList();
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + jsonRow(analyzer, *list[i], i);
  if (!analyzer.foundFiles().empty()) {
    const uint64_t sectors = foundSectors(analyzer);
    const tree::MapNames names = analyzer.foundFilesNames();
    // A comma goes first only when file-system rows came before; this row's startLba is the start
    // of the scan extent.
    out += std::string(list.empty() ? "" : ", ") + "{\"index\": \"found\", \"kind\": " + jsonString(names.name) +
           ", \"variant\": " + jsonString(names.coverage) + ", \"startLba\": " +
           std::to_string(analyzer.extent().startLba) + ", \"sectors\": " + std::to_string(sectors) +
           ", \"bytes\": " + std::to_string(sectors * kSectorSize) + "}";
  }
  out += "], \"unreadable\": [";
  bool first = true;
  // Only the ranges known to be unreadable are listed, each as a start LBA and a sector count.
  for (const auto& range : r.unreadable.known()) {
    out += std::string(first ? "" : ", ") + "{\"startLba\": " + std::to_string(range.startLba) +
           ", \"sectors\": " + std::to_string(range.count) + "}";
    first = false;
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int runScan(Context& context) {
  Analyzer analyzer;
  int status = scanAndLayout(context, analyzer);
  // Only kExitFailure stops before printing; any other status still prints what was found and is
  // returned at the end.
  if (status == kExitFailure) return status;
  if (context.line.global.format == "json") {
    printJson(analyzer);
  } else {
    printText(analyzer);
  }
  // An empty result is an error only after a scan that ended normally, and a note about the sector
  // size follows when there is one.
  if (status == kExitOk && analyzer.selectPartitionList().empty() && analyzer.foundFiles().empty()) {
    std::fprintf(stderr, "tvx: %s\n", _("No valid file system was found during the scan."));
    const std::string note = unsupportedSectorSizeNote(analyzer.driver());
    if (!note.empty()) std::fprintf(stderr, "tvx: %s\n", note.c_str());
    return kExitFailure;
  }
  return status;
}

}  // namespace cli
