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
  // chunk written; "Clone complete" is shown when nothing is left.
  CloneEnd clone(dt::Writer& writer);

  // Reads the rescue map at path (a missing file starts a new one). False
  // with the reason shown when it cannot be used.
  bool openMap(const std::string& path, const rescue::MapHeader& header);
  // Copies the area in passes recorded in the map opened before.
  CloneEnd rescue(dt::Writer& writer);
  const rescue::MapState& mapState() const { return map_; }

  // Told the progress window and how many sectors it will count, before the copy starts.
  std::function<void(ProgressBoxIC&, uint64_t sectors)> onProgress;
  // Told after every chunk written, once the area has moved past it: a
  // window shows the fields as they are, so a stop leaves them ready to go on.
  std::function<void()> onChunk;

  // Reader::Listener
  uint8_t* buffer() override { return buffer_.data(); }
  size_t capacity() const override { return buffer_.size(); }
  void process(uint64_t lba, uint64_t count) override;

 private:
  std::shared_ptr<ProgressBoxIC> openProgress(uint64_t sectors);

  const Driver& source_;
  FrTreeInterface& ui_;
  CloneRunOptions options_;
  uint64_t sourceTotal_;
  uint64_t destinationTotal_;
  dt::Writer* writer_ = nullptr;
  InterfaceCallback* progress_ = nullptr;
  std::vector<uint8_t> buffer_;
  bool writeFailed_ = false;
  uint64_t runStartLba_ = 0;
  std::string mapPath_;
  rescue::MapHeader mapHeader_;
  rescue::MapState map_;
};
