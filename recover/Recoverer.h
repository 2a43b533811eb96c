#pragma once
// The sink that recovered files flow into. A map's recoverElem reads a file
// from the Source and pushes it here one piece at a time; only the sink ever
// touches the Destination.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "tree/Elem.h"

// One file as the sink receives it.
struct RecoveryItem {
  std::string Name;  // UTF-8, as shown in the tree; hostile until shaped
  uint64_t Size = 0;  // bytes the tree records for the file
  uint32_t Time = tree::TIME_UNKNOWN;  // seconds since 1970-01-01 UTC
};

namespace tree {

class Recoverer {
 public:
  // Every failure of a sink meant for the user; the text is already translated.
  class Exception : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Relative names of every file (every volume) the sink closed, in order.
  std::vector<std::string> writtenFiles;
  // Extra volumes made for the current file; 0 after beginFile.
  int32_t volumeCount = 0;

  // For each ticked directory before its contents.
  virtual void enterDirectory(const std::string& name, const std::vector<std::string>& path);
  // path: directory names from the tree root's child down to the file's parent.
  virtual void beginFile(RecoveryItem item, const std::vector<std::string>& path) = 0;
  // Zero or more times per file.
  virtual void writeData(const void* bytes, uint32_t length) = 0;
  virtual void endFile() = 0;
  virtual ~Recoverer() = default;
};

// Writes each file below a folder: legal and unique names, volumes beyond
// the size limit, the recorded time on every volume. Never overwrites.
class RecovererCopyOff : public Recoverer, public UsesInterfaceCallback {
 public:
  // A trailing "/" is added to both roots when missing. sizeLimit 0: no limit.
  RecovererCopyOff(const std::string& createRoot, const std::string& displayRoot, uint64_t sizeLimit);
  ~RecovererCopyOff() override;
  RecovererCopyOff(const RecovererCopyOff&) = delete;
  RecovererCopyOff& operator=(const RecovererCopyOff&) = delete;

  void beginFile(RecoveryItem item, const std::vector<std::string>& path) override;
  void writeData(const void* bytes, uint32_t length) override;
  void endFile() override;

  // Shapes path and name for the Destination, makes the directories and
  // returns the file's path relative to the create root.
  std::string makeDestinationPath(const std::vector<std::string>& path, const std::string& name);

  // Closes a volume left open by a file that failed or was cancelled; it
  // stays on the Destination as written and is listed in writtenFiles.
  void finish() { closeVolume(false); }

  const std::string& createRoot() const { return createRoot_; }
  const std::string& displayRoot() const { return displayRoot_; }

 private:
  // Makes every component of the directory part below the root usable,
  // renaming those taken by something other than a real directory.
  std::string makeDirectories(const std::string& directoryPart);
  void openVolume(const std::string& relativeName);
  // setTimes: the volume is complete (endFile); otherwise it is abandoned
  // after a failure and stays on the Destination as written.
  void closeVolume(bool setTimes);

  std::string createRoot_;
  std::string displayRoot_;
  uint64_t sizeLimit_;
  std::string baseName_;
  RecoveryItem currentItem_;
  int descriptor_ = -1;
  std::string volumeName_;
  uint64_t volumeBytes_ = 0;
};

}  // namespace tree
