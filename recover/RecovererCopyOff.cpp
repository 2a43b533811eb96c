#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "recover/RecovererCopyOff.h"

namespace tree {

namespace {

// Names are cut to fit one directory entry, leaving room for what the sink
// may add later: "-999" to make a name unique, ".v999" for volumes.
constexpr size_t kDirectoryNameBytes = 255;
constexpr size_t kParentNameBytes = 251;
constexpr size_t kFileNameBytes = 246;
// Longest relative path plus root, in characters, so that a recovered tree
// can still be copied to systems with short path limits.
constexpr size_t kPathCharacters = 234;
// When a long name is shortened to fit the path limit, its folders are kept
// as long as the name itself keeps at least this many characters; otherwise
// the whole path is shortened from its start.
constexpr size_t kShortestKeptName = 32;
const char kSeparator = G_DIR_SEPARATOR;

std::string shapedName(const std::string& name, size_t bytes) {
  return shortenBytes(safeFileName(withoutHiddenFormatting(destinationRoundTrip(name))), bytes);
}

std::string withSeparator(const std::string& root) {
  if (root.empty()) throw InternalError("RecovererCopyOff(40)");
  return root.back() == kSeparator ? root : root + kSeparator;
}

// Anything at all, a dangling link included, takes a file's name.
bool existsAtAll(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A directory name is reused only when it is a real directory: a file or a
// link of that name gets a new name, so nothing is written through a link
// that may lead out of the Destination folder.
bool takenByNonDirectory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool isRealDirectory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> components(const std::string& relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find(kSeparator, start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

size_t characterCount(const std::string& text) {
  size_t characters = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

bool writeAll(int descriptor, const uint8_t* bytes, uint64_t n) {
  while (n > 0) {
    const ssize_t put = ::write(descriptor, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes += put;
    n -= uint64_t(put);
  }
  return true;
}

}  // namespace

RecovererCopyOff::RecovererCopyOff(const std::string& createRoot, const std::string& displayRoot, uint64_t sizeLimit)
    : createRoot_(withSeparator(createRoot)), displayRoot_(withSeparator(displayRoot)), sizeLimit_(sizeLimit) {}

RecovererCopyOff::~RecovererCopyOff() {
  // Nothing here may fail loudly; a volume still open is closed as it stands.
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::string RecovererCopyOff::makeDirectories(const std::string& directoryPart) {
  auto fail = [&](const std::string& relative, int error) {
    DebugLog() << "RecovererCopyOff(143): " << createRoot_ << relative << ' ' << std::strerror(error) << '\n';
    throw Exception(formatText(_("Cannot make directory\n(%1)"), displayRoot_ + relative));
  };
  // The root is the user's choice: its missing parents are made as well.
  const std::string root = createRoot_.size() > 1 ? createRoot_.substr(0, createRoot_.size() - 1) : createRoot_;
  if (g_mkdir_with_parents(root.c_str(), 0755) != 0) fail(directoryPart, errno);

  std::string made;
  for (const std::string& part : components(directoryPart)) {
    // The folder a path part got is found again without testing every
    // name before it; a new or vanished one is looked for from "-1" on, so
    // a renamed folder of an earlier recovery is reused as well.
    const std::string key = createRoot_ + made + part;
    const auto known = folderFor_.find(key);
    if (known != folderFor_.end() && isRealDirectory(createRoot_ + made + known->second)) {
      made += known->second;
      made += kSeparator;
      continue;
    }
    std::string name = part;
    if (!freeName(createRoot_ + made, name, takenByNonDirectory, false)) {
      DebugLog() << "RecovererCopyOff(135): " << createRoot_ << made << part << ' ' << std::strerror(EEXIST) << '\n';
      throw Exception(formatText(_("Cannot find unique path\n(%1)"), displayRoot_ + made + part));
    }
    folderFor_[key] = name;
    made += name;
    const std::string full = createRoot_ + made;
    if (::mkdir(full.c_str(), 0755) != 0) {
      const int error = errno;
      if (error != EEXIST) fail(made, error);
      if (!isRealDirectory(full)) fail(made, EEXIST);  // replaced since it was checked
    }
    made += kSeparator;
  }
  if (!made.empty()) made.pop_back();
  return made;
}

std::string RecovererCopyOff::makeDestinationPath(const std::vector<std::string>& path, const std::string& name) {
  std::string relative;
  for (size_t i = 0; i < path.size(); ++i) {
    relative += shapedName(path[i], i + 1 == path.size() ? kParentNameBytes : kDirectoryNameBytes);
    relative += kSeparator;
  }
  std::string fileName = shapedName(name, kFileNameBytes);
  // A root that alone reaches the limit leaves no room to shorten into;
  // the names are then kept, each already fitting one directory entry.
  if (createRoot_.size() < kPathCharacters) {
    const size_t room = kPathCharacters - createRoot_.size();
    const size_t folderChars = characterCount(relative);
    // A long title shortens itself, not its folders: a page named by a
    // 400-character title still lands in its type's folder.
    if (folderChars + kShortestKeptName <= room) {
      fileName = shortenChars(fileName, room - folderChars);
      relative += fileName;
    } else {
      relative = shortenChars(relative + fileName, room);
    }
  } else {
    relative += fileName;
  }

  const std::string directoryPart = dirName(relative);
  const std::string last = baseName(relative);
  const std::string made = makeDirectories(directoryPart);
  return made.empty() ? last : made + kSeparator + last;
}

bool RecovererCopyOff::freeName(const std::string& directory, std::string& name,
                                const std::function<bool(const std::string&)>& taken, bool remember) {
  if (!taken(joinPath(directory, name))) return true;
  // Numbering goes on from the last number this name got in this folder, so
  // thousands of files of one name (carved pages with one title) neither run
  // out of names nor test every earlier number again.
  uint64_t from = 0;
  uint64_t& last = remember ? lastNumber_[joinPath(directory, name)] : from;
  while (last < UINT64_MAX) {
    const std::string candidate = numberedName(name, ++last);
    if (!taken(joinPath(directory, candidate))) {
      name = candidate;
      return true;
    }
  }
  return false;
}

void RecovererCopyOff::openVolume(const std::string& relativeName) {
  std::string name = relativeName;
  // Files on the Destination are never overwritten.
  if (!freeName(createRoot_, name, existsAtAll, true)) {
    DebugLog() << "RecovererCopyOff(153): " << createRoot_ << relativeName << ' ' << std::strerror(EEXIST) << '\n';
    throw Exception(formatText(_("Cannot find unique path\n(%1)"), displayRoot_ + relativeName));
  }
  setText(kProgressSecond, displayRoot_ + name);
  check();
  closeVolume(false);
  const std::string full = createRoot_ + name;
  // O_EXCL and O_NOFOLLOW keep the promise even if the name was taken (or
  // turned into a link) after it was checked.
  descriptor_ = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (descriptor_ < 0) {
    DebugLog() << "RecovererCopyOff(161): " << full << ' ' << std::strerror(errno) << '\n';
    throw Exception(formatText(_("Cannot open file\n(%1)"), displayRoot_ + name));
  }
  volumeName_ = name;
  volumeBytes_ = 0;
  endsInHole_ = false;
}

void RecovererCopyOff::closeVolume(bool setTimes) {
  if (descriptor_ < 0) return;
  // Left open when this fails, so that the file is abandoned as incomplete.
  if (setTimes && endsInHole_ && !extendToEnd()) failWrite(errno, "RecovererCopyOff(183)");
  // An unknown time would stamp the file with 2106; it keeps the time it was written instead.
  if (setTimes && currentItem_.Time != TIME_UNKNOWN) {
    const struct timespec times[2] = {{time_t(currentItem_.Time), 0}, {time_t(currentItem_.Time), 0}};
    if (::futimens(descriptor_, times) != 0)
      DebugLog() << "RecovererCopyOff(187): " << volumeName_ << ' ' << std::strerror(errno) << '\n';
  }
  if (::close(descriptor_) != 0)
    DebugLog() << "RecovererCopyOff(196): " << volumeName_ << ' ' << std::strerror(errno) << '\n';
  descriptor_ = -1;
  writtenFiles.push_back(volumeName_);
}

void RecovererCopyOff::beginFile(RecoveryItem item, const std::vector<std::string>& path) {
  // First of all: a file that fails from here on must not report the last file's volumes.
  volumeCount = 0;
  holeBytes = 0;
  std::string source;
  for (const std::string& name : path) source += name + kSeparator;
  setText(kProgressMain, source + item.Name);
  check();
  if (!item.StreamOf.empty() && item.Name.size() > item.StreamOf.size()) {
    // A stream is named after its file as the file was saved: beside a
    // renamed "notes-1.txt" its stream is "notes-1.txt_meta", not the old name.
    const auto renamed = renamedFiles_.find(makeDestinationPath(path, item.StreamOf));
    if (renamed != renamedFiles_.end()) item.Name = renamed->second + item.Name.substr(item.StreamOf.size());
  }
  baseName_ = makeDestinationPath(path, item.Name);
  const std::string wanted = baseName_;
  currentItem_ = std::move(item);
  openVolume(baseName_);
  if (volumeName_ != wanted) renamedFiles_[wanted] = baseName(volumeName_);
  // Later volumes follow the name the first one got: "big-1.bin" goes on as
  // "big-1.bin.v1", never as a ".v1" that would seem to continue an older
  // "big.bin" already on the Destination.
  baseName_ = volumeName_;
}

uint64_t RecovererCopyOff::room(uint64_t wanted) const {
  // Never past the limit, which the volume has not reached: a hole may be as
  // long as a hostile stream claims.
  if (sizeLimit_ != 0 && wanted > sizeLimit_ - volumeBytes_) return sizeLimit_ - volumeBytes_;
  return wanted;
}

void RecovererCopyOff::failWrite(int error, const char* tag) {
  DebugLog() << tag << ": " << volumeName_ << ' ' << std::strerror(error) << '\n';
  const std::string text =
      formatText(_("Cannot write to file\n(%1)"), displayRoot_ + volumeName_) + "\n" + std::strerror(error);
  if (error == ENOSPC || error == EDQUOT) throw DestinationFull(text);
  throw Exception(text);
}

bool RecovererCopyOff::extendToEnd() {
  int result;
  do {
    result = ::ftruncate(descriptor_, off_t(volumeBytes_));
  } while (result != 0 && errno == EINTR);
  if (result == 0) endsInHole_ = false;
  return result == 0;
}

void RecovererCopyOff::writeData(const void* bytes, uint32_t length) {
  if (descriptor_ < 0) throw InternalError("RecovererCopyOff(166)");
  const auto* data = static_cast<const uint8_t*>(bytes);
  uint64_t left = length;
  for (;;) {
    const uint64_t n = room(left);
    if (n > 0) {
      if (!writeAll(descriptor_, data, n)) failWrite(errno, "RecovererCopyOff(172)");
      volumeBytes_ += n;
      endsInHole_ = false;
      data += n;
      left -= n;
      setValue(kValueAdvance, n);
      check();
    }
    // The next volume is opened only when more data arrives, so a file that
    // fills its last volume exactly gets no empty one.
    if (left == 0) return;
    closeVolume(true);
    ++volumeCount;
    openVolume(baseName_ + ".v" + std::to_string(volumeCount));
  }
}

void RecovererCopyOff::writeHole(uint64_t length) {
  if (descriptor_ < 0) throw InternalError("RecovererCopyOff(236)");
  uint64_t left = length;
  for (;;) {
    const uint64_t n = room(left);
    if (n > 0) {
      // Past the end nothing is allocated; the length comes from the next
      // write or, at the end of the volume, from extendToEnd.
      const bool beyondAnyFile = n > uint64_t(INT64_MAX) - volumeBytes_;
      if (beyondAnyFile || ::lseek(descriptor_, off_t(n), SEEK_CUR) < 0)
        failWrite(beyondAnyFile ? EFBIG : errno, "RecovererCopyOff(243)");
      volumeBytes_ += n;
      holeBytes += n;
      endsInHole_ = true;
      left -= n;
      setValue(kValueAdvance, n);
      check();
    }
    if (left == 0) return;
    closeVolume(true);
    ++volumeCount;
    openVolume(baseName_ + ".v" + std::to_string(volumeCount));
  }
}

void RecovererCopyOff::endFile() { closeVolume(true); }

std::string RecovererCopyOff::abandonFile() {
  if (descriptor_ < 0) return std::string();
  if (endsInHole_ && !extendToEnd())
    DebugLog() << "RecovererCopyOff(259): " << volumeName_ << ' ' << std::strerror(errno) << '\n';
  endsInHole_ = false;
  if (::close(descriptor_) != 0)
    DebugLog() << "RecovererCopyOff(203): " << volumeName_ << ' ' << std::strerror(errno) << '\n';
  descriptor_ = -1;
  const std::string full = createRoot_ + volumeName_;
  if (volumeBytes_ == 0 && volumeCount == 0) {
    if (::unlink(full.c_str()) != 0)
      DebugLog() << "RecovererCopyOff(208): " << volumeName_ << ' ' << std::strerror(errno) << '\n';
    return std::string();
  }
  std::string marked = volumeName_ + ".incomplete";
  if (!freeName(createRoot_, marked, existsAtAll, true) ||
      ::rename(full.c_str(), (createRoot_ + marked).c_str()) != 0) {
    DebugLog() << "RecovererCopyOff(214): " << volumeName_ << ' ' << std::strerror(errno) << '\n';
    marked = volumeName_;
  }
  writtenFiles.push_back(marked);
  return marked;
}

}  // namespace tree
