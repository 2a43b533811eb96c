#pragma once
// The sink that writes recovered files to the Destination.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "tree/Recoverer.h"

namespace tree {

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
  // Moves on without writing, so the file gets a hole where the Destination
  // can make one and zeros where it cannot.
  void writeHole(uint64_t length) override;
  void endFile() override;

  // Shapes path and name for the Destination, makes the directories and
  // returns the file's path relative to the create root.
  std::string makeDestinationPath(const std::vector<std::string>& path, const std::string& name);

  // A file that failed or was stopped: an empty first volume is removed, and
  // what was written otherwise keeps its data under the name with
  // ".incomplete" added, so that it is never taken for the whole file.
  std::string abandonFile() override;
  // Abandons a file left open by a failure the walk did not see.
  void finish() { abandonFile(); }

  const std::string& createRoot() const { return createRoot_; }
  const std::string& displayRoot() const { return displayRoot_; }

 private:
  // Makes every component of the directory part below the root usable,
  // renaming those taken by something other than a real directory.
  std::string makeDirectories(const std::string& directoryPart);
  void openVolume(const std::string& relativeName);
  // Replaces name by a free "stem-N.ext" in directory when taken; false
  // only when every 64-bit number is taken. remember: go on from the number
  // this name got last time instead of from 1.
  bool freeName(const std::string& directory, std::string& name,
                const std::function<bool(const std::string&)>& taken, bool remember);
  // setTimes: the volume is complete (endFile); otherwise it is abandoned
  // after a failure and stays on the Destination as written.
  void closeVolume(bool setTimes);
  // A volume that ends in a hole gets its length, which nothing was written
  // to set; false with errno when the Destination refuses it.
  bool extendToEnd();
  // The Destination refused the volume's bytes: says so, as a full
  // Destination when that is why.
  [[noreturn]] void failWrite(int error, const char* tag);
  // The bytes of the current volume that the next piece may still take.
  uint64_t room(uint64_t wanted) const;

  std::string createRoot_;
  std::string displayRoot_;
  uint64_t sizeLimit_;
  std::string baseName_;
  RecoveryItem currentItem_;
  int descriptor_ = -1;
  std::string volumeName_;
  uint64_t volumeBytes_ = 0;
  bool endsInHole_ = false;
  std::map<std::string, uint64_t> lastNumber_;
  std::map<std::string, std::string> folderFor_;
  // Files saved under another name than their own (relative path wanted →
  // the name they got), for their named streams.
  std::map<std::string, std::string> renamedFiles_;
};

}  // namespace tree
