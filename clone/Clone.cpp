/*
 * Copies a Source's sectors to a Destination, either in one pass or as a map-guided rescue, and
 * reports what the copy lacks. A Clone is its Reader's receiver: each chunk arrives in process,
 * which writes it at the Destination position, moves area forward and updates progress, while
 * unreadable records sectors that could not be read. written_, or the rescue map, marks the bytes
 * copied or bad, and takeGaps turns that into the CloneGaps that cloneEndText words. rescue needs
 * a successful openMap first, and copyTail copies a last partial sector of the Source on its own.
 */
#include "clone/Clone.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "clone/Rescue.h"
#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/UnreadableFill.h"
#include "storage/VirtualDriver.h"

namespace {

// The prompting reader reports absolute LBAs; the progress window counts the
// sectors of this run, so that its rate and time left mean something when
// the area starts deep inside the Source.
class RunProgress : public InterfaceCallback {
 public:
  // box may be null, and every call is then ignored.
  RunProgress(InterfaceCallback* box, uint64_t firstLba) : box_(box), firstLba_(firstLba) {}
  void check() override {
    if (box_) box_->check();
  }
  void setText(uint64_t kind, const std::string& text) override {
    if (box_) box_->setText(kind, text);
  }
  void setValue(uint64_t kind, uint64_t value) override {
    if (!box_) return;
    // Only absolute positions are moved to the run's start, and one before firstLba becomes 0.
    // Example: firstLba 1000 and position 1250 show 250.
    if (kind == kValuePosition) value = value > firstLba_ ? value - firstLba_ : 0;
    box_->setValue(kind, value);
  }

 private:
  InterfaceCallback* box_;
  uint64_t firstLba_;
};

// Sectors of [start, start + count) that lie below total.
uint64_t sectorsInside(uint64_t start, uint64_t count, uint64_t total) {
  // A start at or past total leaves nothing; otherwise count is cut at total. Example: start 90,
  // count 20, total 100 gives 10.
  if (start >= total) return 0;
  return std::min(count, total - start);
}

// A path names the same file from any folder once it is absolute and its links resolved.
std::string resolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  // A path that cannot be resolved, for example one that no longer exists, is used as given.
  if (!resolved) return path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

}  // namespace

std::string cloneEndText(const CloneGaps& gaps) {
  // Each gap adds its own sentence after "Clone incomplete."; the tail sentence appears only when
  // the tail was reached but not written.
  if (gaps.whole()) return _("Clone complete");
  std::string text = _("Clone incomplete.");
  if (gaps.unreadableSectors) {
    text += " " + formatText(ngettext_tvx("%1 sector could not be read; the copy holds the unreadable fill there.",
                                          "%1 sectors could not be read; the copy holds the unreadable fill there.",
                                          static_cast<unsigned long>(gaps.unreadableSectors)),
                             std::to_string(gaps.unreadableSectors));
  }
  if (gaps.tailBytes && !gaps.tailCopied) {
    text += " " + formatText(_("The last %1 bytes of the Source, less than a whole sector, are not in the copy: "
                               "the Destination has no room for them."),
                             std::to_string(gaps.tailBytes));
  }
  return text;
}

std::string writeErrorLine(uint64_t lba, uint64_t count) {
  return formatText(_("Write Error at LBA %1"), std::to_string(lba)) + " (" +
         formatText(ngettext_tvx("%1 sector", "%1 sectors", static_cast<unsigned long>(count)),
                    std::to_string(count)) +
         ").";
}

bool destinationBytes(const std::string& description, FrTreeInterface* ui, uint64_t& bytes,
                      const CloneRunOptions& options) {
  // A file Destination is measured by the configured file size limit. A device is opened to read
  // its size, and false means it could not be opened.
  if (descriptionValue(description, "type") == "file") {
    bytes = options.fileSizeLimit;
    return true;
  }
  dt::ReaderPtr device = buildReader({}, description, ui);
  if (!device) return false;
  bytes = device->size();
  return true;
}

uint64_t destinationHeldBytes(const std::string& description, uint64_t deviceBytes) {
  // For a file, what it holds is its current size, or 0 when it is missing or not a regular file;
  // a device is taken to hold its whole size.
  if (descriptionValue(description, "type") != "file") return deviceBytes;
  struct stat info {};
  if (::stat(descriptionValue(description, "id").c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<uint64_t>(info.st_size);
}

// written_ covers the Source's whole sectors in bytes, all non-tried at first, and area starts
// with the whole Source's sector count to copy.
Clone::Clone(const Driver& source, uint64_t destinationBytes, FrTreeInterface& ui, const CloneRunOptions& options)
    : source_(source),
      ui_(ui),
      options_(options),
      sourceTotal_(source.sectorCount()),
      sourceBytes_(source.reader()->size()),
      destinationBytes_(destinationBytes),
      destinationTotal_(destinationBytes / source.sectorSize()),
      written_(sourceTotal_ * kSectorSize) {
  area.remaining = sourceTotal_;
}

bool Clone::cloneAreas() {
  bool sourceCut = false;
  bool destinationCut = false;
  // The area is cut first at the Source's end and then at the Destination's, and each cut is
  // remembered so the message names the side that set the limit. Example: srcStart 900 with 200
  // remaining on a 1000-sector Source keeps 100.
  uint64_t fits = sectorsInside(area.srcStart, area.remaining, sourceTotal_);
  if (fits != area.remaining) {
    area.remaining = fits;
    sourceCut = true;
  }
  fits = sectorsInside(area.dstStart, area.remaining, destinationTotal_);
  if (fits != area.remaining) {
    area.remaining = fits;
    destinationCut = true;
  }
  if (!sourceCut && !destinationCut) return true;
  // The side that set the limit is the one named: a Source Area past the
  // Source's end is no fault of the Destination.
  const std::string why = destinationCut
                              ? _("The Destination Area is smaller than the Source Area.")
                              : formatText(_("The Source Area reaches past the end of the Source (%1 sectors)."),
                                           std::to_string(sourceTotal_));
  const std::string question =
      why + "\n\n" +
      formatText(ngettext_tvx("Only %1 sector can be cloned.", "Only %1 sectors can be cloned.",
                              static_cast<unsigned long>(area.remaining)),
                 std::to_string(area.remaining)) +
      "\n\n" + _("Do you want to continue?");
  // The question defaults to No; any answer without kMessageNotYes goes on with the area already
  // cut, and a refusal still leaves it cut.
  return (ui_.message(true, question, true, nullptr) & kMessageNotYes) == 0;
}

bool Clone::confirmDestroy() {
  const int answer =
      ui_.message(true, _("This operation will destroy data on the Destination.\n\nAre you sure you want to continue?"),
                  true, nullptr);
  return (answer & kMessageNotYes) == 0;
}

std::shared_ptr<ProgressBoxIC> Clone::openProgress(uint64_t sectors) {
  std::shared_ptr<ProgressBoxIC> box = ui_.createProgress(_("Clone"));
  // onProgress, when set, receives the new box and the sector count to be copied, before any chunk
  // arrives.
  if (box && onProgress) onProgress(*box, sectors);
  return box;
}

CloneEnd Clone::clone(dt::Writer& writer) {
  // The starting area is kept to measure what this run wrote and to undo the whole run when the
  // sync fails.
  const CloneArea atStart = area;
  tailReached_ = false;
  writeFailed_ = false;
  writer_ = &writer;
  Reader reader(source_, *this, &ui_, std::string(), options_.readErrorMode);
  // Room for one chunk of chunkSectors sectors; process writes each chunk from this buffer.
  buffer_.assign(chunkSectors * kSectorSize, 0);
  std::shared_ptr<ProgressBoxIC> box = openProgress(area.remaining);
  // Progress counts from srcStart, so a run that begins deep in the Source shows a meaningful rate
  // and time left.
  RunProgress progress(box.get(), atStart.srcStart);
  reader.setInterfaceCallback(&progress);
  progress_ = &progress;
  bool tailWritten = false;
  try {
    // The reader hands each chunk in order to process, which moves area forward. A write failure
    // or Ctrl-C ends the read with InterruptedException, caught below, leaving area where it
    // stopped.
    reader.readRange(area.srcStart, area.remaining);
    // The tail is copied only when the area was finished right up to the Source's last whole
    // sector and the Source's size is not a multiple of kSectorSize.
    if (area.remaining == 0 && area.srcStart == sourceTotal_ && sourceBytes_ % kSectorSize) {
      if (!copyTail(writer, area.dstStart)) writeFailed_ = true;
      tailWritten = tailCopied_;
    }
  } catch (const InterruptedException&) {
    DebugLog() << "Clone(118): " << area.srcStart << " " << area.remaining << "\n";
  }
  // What the system still holds in memory has not reached the Destination;
  // "complete" is only said of data that has.
  const uint64_t written = area.srcStart - atStart.srcStart;
  // sync is skipped when this run wrote nothing. When it fails, a write error is shown unless one
  // was already shown, and area goes back to where the run began.
  const bool synced = (written == 0 && !tailWritten) || writer.sync();
  reader.setInterfaceCallback(nullptr);
  progress_ = nullptr;
  box.reset();
  buffer_.clear();
  buffer_.shrink_to_fit();
  writer_ = nullptr;
  if (!synced) {
    // No part of this run is known to be on the Destination: the next one redoes all of it.
    if (!writeFailed_) ui_.message(false, writeErrorLine(atStart.dstStart, written), false, nullptr);
    area = atStart;
    return CloneEnd::WriteFailed;
  }
  // A write error with a good sync still fails the run; area then stays at the chunk whose write
  // failed, because process throws before moving it.
  if (writeFailed_) return CloneEnd::WriteFailed;
  // An interrupted run keeps area where it stopped, so a later call can continue from there.
  if (area.remaining != 0) return CloneEnd::Stopped;
  // Gaps are taken over the whole Source, so sectors marked in earlier runs count as well.
  takeGaps(written_, 0, sourceTotal_);
  ui_.message(false, cloneEndText(gaps_), false, nullptr);
  return CloneEnd::Complete;
}

void Clone::unreadable(uint64_t lba, uint64_t count) {
  // The sectors are marked bad in written_, which is where takeGaps later finds the unreadable
  // stretches.
  written_.set(lba * kSectorSize, (lba + count) * kSectorSize, rescue::kBadSector);
}

bool Clone::copyTail(dt::Writer& writer, uint64_t dstLba) {
  const uint64_t tail = sourceBytes_ % kSectorSize;
  tailReached_ = tail != 0;
  tailCopied_ = false;
  tailUnreadable_ = false;
  // Nothing is done, and true is returned, when the Source ends on a whole sector or the
  // Destination lacks room for the tail at dstLba; takeGaps then reports the tail as not copied.
  if (tail == 0 || dstLba > destinationTotal_ || destinationBytes_ - dstLba * kSectorSize < tail) return true;
  std::vector<uint8_t> sector(kSectorSize, 0);
  // An unreadable tail is written as the unreadable fill, and takeGaps counts it as one unreadable
  // sector.
  if (!source_.reader()->read(sourceTotal_ * kSectorSize, sector.data(), tail)) {
    fillUnreadableSectors(sector.data(), 1, kSectorSize);
    tailUnreadable_ = true;
  }
  // Only the tail bytes are written, not a whole sector.
  if (!writer.write(dstLba * kSectorSize, sector.data(), tail)) {
    ui_.message(false, writeErrorLine(dstLba, 1), false, nullptr);
    return false;
  }
  tailCopied_ = true;
  return true;
}

void Clone::takeGaps(const rescue::BlockMap& blocks, uint64_t fromLba, uint64_t toLba) {
  gaps_ = CloneGaps();
  uint64_t start = 0;
  uint64_t end = 0;
  const uint64_t to = toLba * kSectorSize;
  // Each bad stretch is searched from the end of the previous one, in bytes, and recorded as its
  // LBA and sector count.
  for (uint64_t at = fromLba * kSectorSize; at < to && blocks.find(rescue::kBadSector, at, to, start, end);
       at = end) {
    gaps_.unreadable.push_back({start / kSectorSize, (end - start) / kSectorSize});
    gaps_.unreadableSectors += (end - start) / kSectorSize;
  }
  if (tailReached_) {
    gaps_.tailBytes = sourceBytes_ % kSectorSize;
    gaps_.tailCopied = tailCopied_;
    // A tail written with the fill counts as the one sector after the whole ones.
    if (tailCopied_ && tailUnreadable_) {
      gaps_.unreadable.push_back({sourceTotal_, 1});
      ++gaps_.unreadableSectors;
    }
  }
}

void Clone::process(uint64_t lba, uint64_t count) {
  // The reader delivers the area in order; anything else would write data to the wrong place.
  if (!writer_ || !progress_ || lba != area.srcStart || count > area.remaining) throw InternalError("Clone(141)");
  // A write failure is shown here and stops the reader with the interrupt exception, so area stays
  // at this chunk.
  if (!writer_->write(area.dstStart * kSectorSize, buffer_.data(), count * kSectorSize)) {
    writeFailed_ = true;
    ui_.message(false, writeErrorLine(area.dstStart, count), false, nullptr);
    throw InterruptedException();
  }
  written_.set(lba * kSectorSize, (lba + count) * kSectorSize, rescue::kFinished);
  area.srcStart += count;
  area.dstStart += count;
  area.remaining -= count;
  // onChunk, when set, runs after each chunk is recorded and before progress moves.
  if (onChunk) onChunk();
  // The position is reported after area has moved, and check may throw to stop the reader at the
  // end of this chunk.
  progress_->setValue(kValuePosition, area.srcStart);
  progress_->check();
}

rescue::MapSource Clone::mapSource() const {
  rescue::MapSource current;
  const SourceFacts& facts = source_.facts();
  const std::string type = descriptionValue(facts.description, "type");
  // Files and devices are named by their resolved path, so a map made from another folder or
  // through a link still matches; any other id is kept as it is.
  const bool path = type == "file" || type == "drive" || type == "partition" || type == "floppy";
  current.name = path ? resolvedPath(facts.id) : facts.id;
  current.bytes = sourceBytes_;
  current.hasBytes = true;
  return current;
}

bool Clone::openMap(const std::string& path, const rescue::MapHeader& header, uint64_t destinationHeld) {
  std::string error;
  rescue::MapState loaded;
  // A missing map file starts a new map with the whole Source non-tried; a failed load shows its
  // error and refuses.
  switch (rescue::loadMapFile(path, sourceTotal_ * kSectorSize, loaded, error)) {
    case rescue::LoadStatus::Failed: ui_.message(false, error, false, nullptr); return false;
    case rescue::LoadStatus::Missing: loaded.blocks = rescue::BlockMap(sourceTotal_ * kSectorSize); break;
    case rescue::LoadStatus::Loaded: break;
  }
  auto refuse = [&](const std::string& text) {
    ui_.message(false, text, false, nullptr);
    return false;
  };
  // What the map calls copied is on another Source's Destination: continuing
  // would call a copy complete that holds nothing of this Source.
  const rescue::MapSource current = mapSource();
  // The sizes are compared only when the map recorded one, and the names only when both sides have
  // one.
  if (loaded.source.hasBytes && loaded.source.bytes != current.bytes)
    return refuse(formatText(_("The map file %1 was made for a Source of %2 bytes, but this Source holds %3 bytes. "
                               "Give the map file of this Source, or a new one."),
                             path, std::to_string(loaded.source.bytes), std::to_string(current.bytes)));
  if (!loaded.source.name.empty() && !current.name.empty() && loaded.source.name != current.name)
    return refuse(formatText(_("The map file %1 was made for the Source %2, not for %3. "
                               "Give the map file of this Source, or a new one."),
                             path, loaded.source.name, current.name));
  // A map, old or new, whose copy was deleted or replaced: the sectors it
  // calls done must be in the Destination, or nothing would copy them again.
  const uint64_t from = area.srcStart * kSectorSize;
  const uint64_t to = (area.srcStart + area.remaining) * kSectorSize;
  uint64_t doneEnd = 0;
  // blocks() comes in ascending order, so doneEnd ends as the end, cut at the area's end, of the
  // last finished block that overlaps the area.
  for (const rescue::Block& block : loaded.blocks.blocks()) {
    if (!rescue::BlockMap::isFinished(block.status) || block.pos >= to || block.pos + block.size <= from) continue;
    doneEnd = std::min(block.pos + block.size, to);
  }
  if (doneEnd) {
    // needed is where that copy ends on the Destination. Example: srcStart 100, dstStart 0 and
    // doneEnd at LBA 150 need 50 sectors, which is 25600 bytes if kSectorSize is 512.
    const uint64_t needed = (area.dstStart + (doneEnd / kSectorSize - area.srcStart)) * kSectorSize;
    if (needed > destinationHeld)
      return refuse(formatText(_("The map file %1 says the Source is copied up to LBA %2, but the Destination holds "
                                 "only %3 bytes, not the %4 that copy needs: it is missing or is another one. Give "
                                 "the Destination the map was made with, or remove the map file to copy again."),
                               path, std::to_string(doneEnd / kSectorSize), std::to_string(destinationHeld),
                               std::to_string(needed)));
  }
  // The map takes this Source's name and size, so later checks compare against them.
  loaded.source = current;
  map_ = std::move(loaded);
  mapPath_ = path;
  mapHeader_ = header;
  return true;
}

CloneEnd Clone::rescue(dt::Writer& writer) {
  // rescue requires an earlier openMap that succeeded.
  if (mapPath_.empty()) throw InternalError("Clone(166)");
  tailReached_ = false;
  Reader prompts(source_, *this, &ui_, std::string(), options_.readErrorMode);
  std::shared_ptr<ProgressBoxIC> box = openProgress(area.remaining);
  // Here the progress box receives absolute LBAs directly, without RunProgress.
  prompts.setInterfaceCallback(box.get());
  Rescue rescue(source_, writer, prompts, ui_, area, map_, mapPath_, mapHeader_);
  // Rescue works on area and map_ itself; the area is moved past the end here only once the result
  // is Complete.
  const CloneEnd end = rescue.run();
  prompts.setInterfaceCallback(nullptr);
  box.reset();
  // A run that stopped or failed returns before the tail is copied and before the final message.
  if (end != CloneEnd::Complete) return end;
  const uint64_t srcEnd = area.srcStart + area.remaining;
  // The tail goes right after the area on the Destination, and only when the area reaches the
  // Source's end; a tail that was written is synced on its own.
  if (srcEnd == sourceTotal_ && sourceBytes_ % kSectorSize) {
    if (!copyTail(writer, area.dstStart + area.remaining)) return CloneEnd::WriteFailed;
    if (tailCopied_ && !writer.sync()) {
      ui_.message(false, writeErrorLine(area.dstStart + area.remaining, 1), false, nullptr);
      return CloneEnd::WriteFailed;
    }
  }
  // Gaps are taken from the rescue map over this area only, whereas clone looks at the whole
  // Source.
  takeGaps(map_.blocks, area.srcStart, srcEnd);
  area.srcStart += area.remaining;
  area.dstStart += area.remaining;
  area.remaining = 0;
  ui_.message(false, cloneEndText(gaps_), false, nullptr);
  return end;
}
