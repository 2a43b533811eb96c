#include "clone/Clone.h"

#include <algorithm>

#include "clone/Rescue.h"
#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"

namespace {

// The prompting reader reports absolute LBAs; the progress window counts the
// sectors of this run, so that its rate and time left mean something when
// the area starts deep inside the Source.
class RunProgress : public InterfaceCallback {
 public:
  RunProgress(InterfaceCallback* box, uint64_t firstLba) : box_(box), firstLba_(firstLba) {}
  void check() override {
    if (box_) box_->check();
  }
  void setText(uint64_t kind, const std::string& text) override {
    if (box_) box_->setText(kind, text);
  }
  void setValue(uint64_t kind, uint64_t value) override {
    if (!box_) return;
    if (kind == kValuePosition) value = value > firstLba_ ? value - firstLba_ : 0;
    box_->setValue(kind, value);
  }

 private:
  InterfaceCallback* box_;
  uint64_t firstLba_;
};

// Sectors of [start, start + count) that lie below total.
uint64_t sectorsInside(uint64_t start, uint64_t count, uint64_t total) {
  if (start >= total) return 0;
  return std::min(count, total - start);
}

}  // namespace

std::string writeErrorLine(uint64_t lba, uint64_t count) {
  return formatText(_("Write Error at LBA %1"), std::to_string(lba)) + " (" +
         formatText(ngettext_tvx("%1 sector", "%1 sectors", static_cast<unsigned long>(count)),
                    std::to_string(count)) +
         ").";
}

bool destinationBytes(const std::string& description, FrTreeInterface* ui, uint64_t& bytes,
                      const CloneRunOptions& options) {
  if (descriptionValue(description, "type") == "file") {
    bytes = options.fileSizeLimit;
    return true;
  }
  dt::ReaderPtr device = buildReader({}, description, ui);
  if (!device) return false;
  bytes = device->size();
  return true;
}

Clone::Clone(const Driver& source, uint64_t destinationBytes, FrTreeInterface& ui, const CloneRunOptions& options)
    : source_(source),
      ui_(ui),
      options_(options),
      sourceTotal_(source.sectorCount()),
      destinationTotal_(destinationBytes / source.sectorSize()) {
  area.remaining = sourceTotal_;
}

bool Clone::cloneAreas() {
  bool cut = false;
  uint64_t fits = sectorsInside(area.srcStart, area.remaining, sourceTotal_);
  if (fits != area.remaining) {
    area.remaining = fits;
    cut = true;
  }
  fits = sectorsInside(area.dstStart, area.remaining, destinationTotal_);
  if (fits != area.remaining) {
    area.remaining = fits;
    cut = true;
  }
  if (!cut) return true;
  const std::string question =
      std::string(_("The Destination Area is smaller than the Source Area.")) + "\n\n" +
      formatText(ngettext_tvx("Only %1 sector can be cloned.", "Only %1 sectors can be cloned.",
                              static_cast<unsigned long>(area.remaining)),
                 std::to_string(area.remaining)) +
      "\n\n" + _("Do you want to continue?");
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
  if (box && onProgress) onProgress(*box, sectors);
  return box;
}

CloneEnd Clone::clone(dt::Writer& writer) {
  const CloneArea atStart = area;
  writeFailed_ = false;
  writer_ = &writer;
  Reader reader(source_, *this, &ui_, std::string(), options_.readErrorMode);
  buffer_.assign(chunkSectors * kSectorSize, 0);
  std::shared_ptr<ProgressBoxIC> box = openProgress(area.remaining);
  RunProgress progress(box.get(), atStart.srcStart);
  reader.setInterfaceCallback(&progress);
  progress_ = &progress;
  try {
    reader.readRange(area.srcStart, area.remaining);
  } catch (const InterruptedException&) {
    DebugLog() << "Clone(118): " << area.srcStart << " " << area.remaining << "\n";
  }
  // What the system still holds in memory has not reached the Destination;
  // "complete" is only said of data that has.
  const uint64_t written = area.srcStart - atStart.srcStart;
  const bool synced = written == 0 || writer.sync();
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
  if (writeFailed_) return CloneEnd::WriteFailed;
  if (area.remaining != 0) return CloneEnd::Stopped;
  ui_.message(false, _("Clone complete"), false, nullptr);
  return CloneEnd::Complete;
}

void Clone::process(uint64_t lba, uint64_t count) {
  // The reader delivers the area in order; anything else would write data to the wrong place.
  if (!writer_ || !progress_ || lba != area.srcStart || count > area.remaining) throw InternalError("Clone(141)");
  if (!writer_->write(area.dstStart * kSectorSize, buffer_.data(), count * kSectorSize)) {
    writeFailed_ = true;
    ui_.message(false, writeErrorLine(area.dstStart, count), false, nullptr);
    throw InterruptedException();
  }
  area.srcStart += count;
  area.dstStart += count;
  area.remaining -= count;
  if (onChunk) onChunk();
  progress_->setValue(kValuePosition, area.srcStart);
  progress_->check();
}

bool Clone::openMap(const std::string& path, const rescue::MapHeader& header) {
  std::string error;
  rescue::MapState loaded;
  switch (rescue::loadMapFile(path, sourceTotal_ * kSectorSize, loaded, error)) {
    case rescue::LoadStatus::Failed: ui_.message(false, error, false, nullptr); return false;
    case rescue::LoadStatus::Missing: loaded.blocks = rescue::BlockMap(sourceTotal_ * kSectorSize); break;
    case rescue::LoadStatus::Loaded: break;
  }
  map_ = std::move(loaded);
  mapPath_ = path;
  mapHeader_ = header;
  return true;
}

CloneEnd Clone::rescue(dt::Writer& writer) {
  if (mapPath_.empty()) throw InternalError("Clone(166)");
  Reader prompts(source_, *this, &ui_, std::string(), options_.readErrorMode);
  std::shared_ptr<ProgressBoxIC> box = openProgress(area.remaining);
  prompts.setInterfaceCallback(box.get());
  Rescue rescue(source_, writer, prompts, ui_, area, map_, mapPath_, mapHeader_);
  const CloneEnd end = rescue.run();
  prompts.setInterfaceCallback(nullptr);
  box.reset();
  if (end != CloneEnd::Complete) return end;
  area.srcStart += area.remaining;
  area.dstStart += area.remaining;
  area.remaining = 0;
  ui_.message(false, _("Clone complete"), false, nullptr);
  return end;
}
