// tvx clone SOURCE DEST [--start LBA] [--sectors N] [--dest-start LBA] [--map FILE]:
// the clone page in a terminal. The questions are the page's; a stopped clone
// says how to continue, and with a map the same command continues by itself.
#include <cstdio>
#include <ctime>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Destination.h"
#include "cli/EngineOptions.h"
#include "cli/Options.h"
#include "cli/Source.h"
#include "storage/VirtualDriver.h"
#include "storage/TestFaults.h"
#include "clone/Clone.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Sector.h"
#include "storage/linux/SourceGuard.h"
#include "storage/linux/PathDescription.h"

namespace cli {

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "tvx: %s\n", text.c_str());
  return kExitFailure;
}

// The command as a map's heading records it.
std::string commandLineText(const CloneOptions& options, const CloneArea& area) {
  return "tvx clone " + options.source + " " + options.destination + " --start " + std::to_string(area.srcStart) +
         " --sectors " + std::to_string(area.remaining) + " --dest-start " + std::to_string(area.dstStart) +
         " --map " + options.map.value_or("");
}

// The unreadable stretches, as the scan lists unreadable ranges: "100+1, 5000+2".
std::string unreadableList(const CloneGaps& gaps) {
  std::string out;
  for (const SectorRange& range : gaps.unreadable)
    out += (out.empty() ? "" : ", ") + std::to_string(range.lba) + "+" + std::to_string(range.count);
  return out;
}

int finish(CloneEnd end, const Clone& clone, const CloneOptions& options) {
  const bool withMap = options.map.has_value();
  switch (end) {
    case CloneEnd::Complete: {
      // The engine has said what is missing; a script also needs where, and
      // an exit status that does not call the copy whole.
      const std::string bad = unreadableList(clone.gaps());
      if (!bad.empty()) std::printf("%s%s\n", _("Unreadable: "), bad.c_str());
      return clone.gaps().whole() ? kExitOk : kExitCancelled;
    }
    case CloneEnd::Stopped:
      if (withMap) {
        std::fprintf(stderr, "%s\n",
                     formatText(_("Stopped. The same command continues from the map file %1."),
                                *options.map)
                         .c_str());
      } else {
        std::fprintf(stderr, "%s\n",
                     formatText(_("Stopped. To continue where the clone stopped, run it again with --start %1 "
                                  "--sectors %2 --dest-start %3."),
                                std::to_string(clone.area.srcStart), std::to_string(clone.area.remaining),
                                std::to_string(clone.area.dstStart))
                         .c_str());
      }
      return kExitCancelled;
    case CloneEnd::WriteFailed:
    case CloneEnd::MapFailed:
      return kExitFailure;
  }
  return kExitFailure;
}

}  // namespace

int runClone(Context& context) {
  const CloneOptions options = cloneOptions(context.line);
  const std::string& sourceArg = options.source;
  const std::string& destination = options.destination;
  const std::vector<std::string>& drivers = context.line.global.drivers;
  std::string error;
  std::shared_ptr<Driver> source = openSource(sourceArg, context, error);
  if (!source) return kExitFailure;
  source = withTestFaults(source, error);
  if (!source) return fail(error);

  const std::string description = describePath(destination);
  if (description.empty()) return fail(formatText(_("%1: a Destination name cannot contain \"|\""), destination));
  const std::vector<std::string> sources = sourcePaths(sourceArg, drivers);
  const std::string refusal = writeRefusal(destination, sources, systemSourceRoots());
  if (!refusal.empty()) return fail(refusal);
  const bool withMap = options.map.has_value();
  const std::string mapPath = options.map.value_or("");
  if (withMap) {
    std::vector<std::string> written = sources;
    written.push_back(destination);
    // Saving replaces the map file: it must be none of the data, nor lie on
    // a disk the clone reads or overwrites.
    std::string why;
    if (writesToSource(mapPath, written, why, systemSourceRoots()))
      return fail(formatText(_("The map file %1 must not be the Source or the Destination."), mapPath) + " " + why);
  }

  uint64_t destinationSize = 0;
  const CloneRunOptions cloneOptions = cloneRunOptions();
  if (!destinationBytes(description, context.terminal, destinationSize, cloneOptions)) return kExitFailure;
  Clone clone(*source, destinationSize, *context.terminal, cloneOptions);
  const uint64_t start = options.start.value_or(0);
  const uint64_t destinationStart = options.destStart.value_or(0);
  if (start > clone.lastSourceStart())
    return fail(formatText(_("--start %1 is past the end of the Source (%2 sectors)."), std::to_string(start),
                           std::to_string(clone.sourceTotal())));
  if (destinationStart > clone.lastDestinationStart())
    return fail(formatText(_("--dest-start %1 is past the end of the Destination (%2 sectors)."),
                           std::to_string(destinationStart), std::to_string(clone.destinationTotal())));
  // More sectors than the Source has is a mistake in the command, not a
  // smaller Destination to ask about.
  if (options.sectors && *options.sectors > clone.sourceTotal() - start) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("--sectors %1 is more than the Source has: %2 holds only %3 sectors from LBA %4."),
                            std::to_string(*options.sectors), sourceArg, std::to_string(clone.sourceTotal() - start),
                            std::to_string(start))
                     .c_str());
    return kExitUsage;
  }
  clone.area.srcStart = start;
  clone.area.dstStart = destinationStart;
  // Without --sectors: the rest of the Source from --start.
  clone.area.remaining = options.sectors.value_or(clone.sourceTotal() - start);
  if (!clone.cloneAreas()) return kExitCancelled;
  const CloneArea requested = clone.area;

  if (withMap) {
    rescue::MapHeader header;
    header.program = std::string("tvx (Tolvex) ") + TOLVEX_REVISION;
    header.commandLine = commandLineText(options, requested);
    header.startTime = std::time(nullptr);
    if (!clone.openMap(mapPath, header, destinationHeldBytes(description, destinationSize))) return kExitFailure;
  }
  if (!clone.confirmDestroy()) return kExitCancelled;
  dt::WriterPtr writer = openDestination(description, error);
  if (!writer) return fail(error);
  clone.onProgress = [](ProgressBoxIC& box, uint64_t sectors) {
    if (auto* terminal = dynamic_cast<TerminalProgress*>(&box)) terminal->setTotal(sectors, kSectorSize);
  };
  const CloneEnd end = withMap ? clone.rescue(*writer) : clone.clone(*writer);
  return finish(end, clone, options);
}

}  // namespace cli
