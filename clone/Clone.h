#pragma once
// Copying an area of the Source to a Destination sector by sector, so that
// recovery can work on a healthy copy. The clone keeps its three fields (next
// source LBA, destination LBA, sectors left) up to date while it copies, so a
// stopped clone continues where it stopped when it is run again. Unreadable
// sectors are asked about and bridged with the unreadable fill; a write error
// stops the copy. With a rescue map the copy goes in passes instead (Rescue.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clone/CloneArea.h"
#include "clone/MapFile.h"
#include "main/InterfaceCallback.h"
#include "storage/Driver.h"
#include "storage/PromptingReader.h"

// The user's choices a clone follows; the front ends fill them from their
// preferences. The defaults are the program's own.
struct CloneRunOptions {
  ReadErrorMode readErrorMode = kReadErrorSector;
  // The largest image file the Destination may become.
  uint64_t fileSizeLimit = 2147483647;
};

// The size in bytes a clone Destination offers: an image file may grow to
// options.fileSizeLimit; a device has its own size. False when the device
// cannot be opened (the error has been shown through ui).
bool destinationBytes(const std::string& description, FrTreeInterface* ui, uint64_t& bytes,
                      const CloneRunOptions& options = {});

// The bytes a clone Destination holds now: what an image file has been
// written up to (0 when there is none yet), a device's size. What a map calls
// copied must be there.
uint64_t destinationHeldBytes(const std::string& description, uint64_t deviceBytes);

class Clone : public Reader::Listener {
 public:
  Clone(const Driver& source, uint64_t destinationBytes, FrTreeInterface& ui, const CloneRunOptions& options = {});

  uint64_t sourceTotal() const { return sourceTotal_; }
  uint64_t destinationTotal() const { return destinationTotal_; }
  // The highest start LBAs the fields accept.
  uint64_t lastSourceStart() const { return sourceTotal_ < 2 ? 0 : sourceTotal_ - 1; }
  uint64_t lastDestinationStart() const { return destinationTotal_ < 2 ? 0 : destinationTotal_ - 1; }

  // The fields: where the next run starts and how much it copies.
  CloneArea area;

  // Cuts the area to what both sides hold and, when it had to, asks whether
  // to go on with less. False when the answer is not Yes.
  bool cloneAreas();
  // "This operation will destroy data on the Destination." True on Yes.
  bool confirmDestroy();

  // Copies the area through the prompting reader. The fields follow every
  // chunk written; when nothing is left, cloneEndText(gaps()) is shown.
  CloneEnd clone(dt::Writer& writer);

  // Reads the rescue map at path (a missing file starts a new one). False
  // with the reason shown when it cannot be used: a map of another Source,
  // or one that calls sectors of the area copied while the Destination
  // (holding destinationHeld bytes) cannot hold them.
  bool openMap(const std::string& path, const rescue::MapHeader& header, uint64_t destinationHeld);
  // Copies the area in passes recorded in the map opened before.
  CloneEnd rescue(dt::Writer& writer);
  const rescue::MapState& mapState() const { return map_; }

  // What the last complete copy left out or filled.
  const CloneGaps& gaps() const { return gaps_; }

  // Told the progress window and how many sectors it will count, before the copy starts.
  std::function<void(ProgressBoxIC&, uint64_t sectors)> onProgress;
  // Told after every chunk written, once the area has moved past it: a
  // window shows the fields as they are, so a stop leaves them ready to go on.
  std::function<void()> onChunk;

  // Reader::Listener
  uint8_t* buffer() override { return buffer_.data(); }
  size_t capacity() const override { return buffer_.size(); }
  void process(uint64_t lba, uint64_t count) override;
  void unreadable(uint64_t lba, uint64_t count) override;

 private:
  std::shared_ptr<ProgressBoxIC> openProgress(uint64_t sectors);
  // The Source's bytes past its last whole sector, copied to Destination LBA
  // dstLba when the Destination has room; false when writing them failed
  // (the message has been shown).
  bool copyTail(dt::Writer& writer, uint64_t dstLba);
  // How the map names this Source.
  rescue::MapSource mapSource() const;
  void takeGaps(const rescue::BlockMap& blocks, uint64_t fromLba, uint64_t toLba);

  const Driver& source_;
  FrTreeInterface& ui_;
  CloneRunOptions options_;
  uint64_t sourceTotal_;
  uint64_t sourceBytes_;
  uint64_t destinationBytes_;
  uint64_t destinationTotal_;
  dt::Writer* writer_ = nullptr;
  InterfaceCallback* progress_ = nullptr;
  std::vector<uint8_t> buffer_;
  bool writeFailed_ = false;
  uint64_t runStartLba_ = 0;
  std::string mapPath_;
  rescue::MapHeader mapHeader_;
  rescue::MapState map_;
  // Sectors this clone wrote, and which of them hold the unreadable fill.
  rescue::BlockMap written_;
  bool tailReached_ = false;  // the last run reached the Source's end and it has a partial sector
  bool tailUnreadable_ = false;
  bool tailCopied_ = false;
  CloneGaps gaps_;
};
