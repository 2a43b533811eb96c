#include "clone/MapFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/ReaderFile.h"
#include "storage/Sector.h"

namespace rescue {

namespace {

// Far beyond any real map (a million bad stretches take about 40 MB), small
// enough that a wrong file named as the map cannot exhaust memory.
constexpr uint64_t kMaxMapFileBytes = 256ull << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close is seen; false when it failed.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string reasonText(MapError error) {
  switch (error) {
    case MapError::NoStatusLine: return _("no status line");
    case MapError::BadNumber: return _("not a number");
    case MapError::BadStatus: return _("unknown status");
    case MapError::WrongFieldCount: return _("wrong number of fields");
    case MapError::NotContiguous: return _("the blocks do not follow each other");
    case MapError::PastEnd: return _("a block ends past 2^64");
    case MapError::None: break;
  }
  return std::string();
}

std::string timeText(time_t time) {
  struct tm parts {};
  localtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace

LoadStatus loadMapFile(const std::string& path, uint64_t extent, MapState& state, std::string& error) {
  // Non-blocking: a FIFO named as the map would otherwise wait for a writer forever.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    if (errno == ENOENT) return LoadStatus::Missing;
    error = formatText(_("Cannot read the map file %1: %2"), path, dt::lastErrorText());
    return LoadStatus::Failed;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) > kMaxMapFileBytes) {
    error = formatText(_("%1 is not a map file."), path);
    return LoadStatus::Failed;
  }
  std::vector<char> bytes(static_cast<size_t>(info.st_size));
  if (dt::preadFull(file.get(), 0, bytes.data(), bytes.size()) != bytes.size()) {
    error = formatText(_("Cannot read the map file %1: %2"), path, dt::lastErrorText());
    return LoadStatus::Failed;
  }
  MapText text;
  ParseResult parsed = parseMap(bytes.data(), bytes.size(), text);
  if (!parsed.ok()) {
    error = formatText(_("%1 is not a map file (line %2: %3)."), path, std::to_string(parsed.line),
                       reasonText(parsed.error));
    return LoadStatus::Failed;
  }
  for (const Block& block : text.blocks) {
    // Everything here counts in sectors; a map cut finer came from elsewhere.
    if (block.pos % kSectorSize || block.size % kSectorSize) {
      error = formatText(_("The map file %1 has blocks that are not whole sectors of %2 bytes."), path,
                         std::to_string(kSectorSize));
      return LoadStatus::Failed;
    }
  }
  MapState loaded;
  if (!loaded.blocks.assign(text.blocks, extent)) {
    const Block& last = text.blocks.back();
    error = formatText(_("The map file %1 describes %2 bytes, more than the Source holds (%3 bytes)."), path,
                       std::to_string(last.pos + last.size), std::to_string(extent));
    return LoadStatus::Failed;
  }
  loaded.currentPos = text.currentPos;
  loaded.currentStatus = text.currentStatus;
  loaded.currentPass = text.currentPass;
  loaded.source = parseMapSource(bytes.data(), bytes.size());
  state = std::move(loaded);
  return LoadStatus::Loaded;
}

std::string mapFileText(const MapState& state, const MapHeader& header, time_t now) {
  std::vector<std::string> comments = {
      "Mapfile. Created by " + header.program,
      "Command line: " + header.commandLine,
      "Start time:   " + timeText(header.startTime),
      "Current time: " + timeText(now),
  };
  for (const std::string& line : mapSourceComments(state.source)) comments.push_back(line);
  if (state.currentStatus == kFinished) comments.push_back("Finished");
  MapText text;
  text.currentPos = state.currentPos;
  text.currentStatus = state.currentStatus;
  text.currentPass = state.currentPass;
  text.blocks = state.blocks.blocks();
  return formatMap(text, comments);
}

bool saveMapFile(const std::string& path, const MapState& state, const MapHeader& header, std::string& error) {
  const std::string text = mapFileText(state, header, std::time(nullptr));
  auto fail = [&](const char* step) {
    error = formatText(_("Cannot write the map file %1: %2"), path, dt::lastErrorText());
    DebugLog() << "MapFile(" << step << "): " << path << " " << dt::lastErrorText() << "\n";
    return false;
  };
  // A new file under a name no other file has, in the map's folder: a fixed
  // name beside the map could be someone's file, or a link to one.
  if (!replaceFile(path, text)) return fail("152");
  // The rename itself lives in the folder; without this a power loss may bring back the old map.
  std::string folder = dirName(path);
  if (folder.empty()) folder = ".";
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return fail("163");
  return true;
}

}  // namespace rescue
