#include "main/ConfigFile.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "main/DebugLog.h"

namespace {

// Receives one key/value pair; false refuses it and stops the reading.
using PairReceiver = std::function<bool(const std::string& key, const std::string& value)>;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

size_t trimBlanksBack(const std::string& text, size_t begin, size_t end) {
  while (end > begin && isBlank(text[end - 1])) --end;
  return end;
}

size_t skipToLineEnd(const std::string& text, size_t pos) {
  while (pos < text.size() && !isLineEnd(text[pos])) ++pos;
  return pos;
}

// The key: value line syntax shared by configuration and records files. There is
// no quoting or continuation, so one forward pass over the bytes is enough.
bool parseLines(const std::string& text, char commentChar, const PairReceiver& receive) {
  // Editors that save "UTF-8 with BOM" put three bytes before the first key;
  // they are no part of it.
  static const char kByteOrderMark[] = "\xEF\xBB\xBF";
  size_t pos = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  const size_t size = text.size();
  for (;;) {
    while (pos < size && (isBlank(text[pos]) || isLineEnd(text[pos]))) ++pos;
    if (pos == size) return true;
    if (text[pos] == commentChar) {
      pos = skipToLineEnd(text, pos);
      continue;
    }
    size_t colon = pos;
    while (colon < size && text[colon] != ':' && !isLineEnd(text[colon]) && text[colon] != commentChar) ++colon;
    if (colon == size || text[colon] != ':') {
      DebugLog() << "Config(149): " << text.substr(pos) << '\n';
      return false;
    }
    const std::string key = text.substr(pos, trimBlanksBack(text, pos, colon) - pos);
    size_t valueBegin = colon + 1;
    while (valueBegin < size && isBlank(text[valueBegin])) ++valueBegin;
    size_t valueEnd = valueBegin;
    while (valueEnd < size && !isLineEnd(text[valueEnd]) && text[valueEnd] != commentChar) ++valueEnd;
    const std::string value = text.substr(valueBegin, trimBlanksBack(text, valueBegin, valueEnd) - valueBegin);
    pos = skipToLineEnd(text, valueEnd);
    if (!receive(key, value)) {
      DebugLog() << "Config(158): " << key << ' ' << value << '\n';
      return false;
    }
  }
}

}  // namespace

bool parseConfigText(Config& store, const std::string& text, char commentChar) {
  const bool ok = parseLines(text, commentChar, [&store](const std::string& key, const std::string& value) {
    // A key set earlier (also by the program, such as "Program Path") cannot be overridden.
    if (store.set(key, value, true)) return true;
    DebugLog() << "Config(90): " << key << ' ' << value << '\n';
    return false;
  });
  if (!ok) DebugLog() << "Config(172)\n";
  return ok;
}

bool parseRecordsText(std::vector<Config>& records, const std::string& text, const std::string& recordKey,
                      char commentChar) {
  records.clear();
  Config current;
  bool recordOpen = false;
  const bool ok = parseLines(text, commentChar, [&](const std::string& key, const std::string& value) {
    if (key == recordKey) {
      if (recordOpen) {
        records.push_back(std::move(current));
        current.clear();
      } else {
        recordOpen = true;
      }
    }
    if (current.set(key, value, true)) return true;
    DebugLog() << "Config(127): " << key << ' ' << value << '\n';
    return false;
  });
  if (recordOpen) records.push_back(std::move(current));
  if (!ok) DebugLog() << "Config(183)\n";
  return ok;
}

namespace {

// Configuration and pattern files are a few kilobytes. A FIFO, a device or a
// link to /dev/zero in their place must neither block the start nor fill the
// memory: they are read only as regular files of a bounded size.
constexpr uint64_t kConfigFileLimit = 16u << 20;

bool readConfigBytes(const std::string& path, std::string& text) {
  ReadProblem problem = ReadProblem::None;
  return readRegularFile(path, kConfigFileLimit, text, problem);
}

}  // namespace

bool readConfigFile(Config& store, const std::string& path, char commentChar) {
  std::string text;
  if (!readConfigBytes(path, text)) {
    DebugLog() << "Config(193): " << path << '\n';
    return false;
  }
  if (!parseConfigText(store, text, commentChar)) {
    DebugLog() << "Config(197)\n";
    return false;
  }
  return true;
}

bool readRecordsFile(std::vector<Config>& records, const std::string& path, const std::string& recordKey,
                     char commentChar) {
  std::string text;
  if (!readConfigBytes(path, text)) {
    records.clear();
    DebugLog() << "Config(208): " << path << '\n';
    return false;
  }
  if (!parseRecordsText(records, text, recordKey, commentChar)) {
    DebugLog() << "Config(212)\n";
    return false;
  }
  return true;
}

std::string configFilePath(const std::string& argv0) {
  gchar* dir = g_path_get_dirname(argv0.c_str());
  gchar* base = g_path_get_basename(argv0.c_str());
  std::string directory(dir);
  std::string name(base);
  g_free(dir);
  g_free(base);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + name + ".cfg";
}

namespace {

// Owns a descriptor for the whole-file helpers.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

bool readWholeFile(const std::string& path, std::string& bytes) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  std::string content;
  // The size is only a hint (pipes and /proc files report 0); reading goes on to the end.
  if (S_ISREG(info.st_mode) && info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    content.append(chunk, static_cast<size_t>(got));
  }
  bytes = std::move(content);
  return true;
}

bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes, ReadProblem& problem) {
  problem = ReadProblem::None;
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    problem = ReadProblem::CannotOpen;
    return false;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = ReadProblem::NotRegular;
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    problem = ReadProblem::TooLarge;
    return false;
  }
  std::string content(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t got = ::read(file.get(), content.data() + done, content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      problem = ReadProblem::CannotRead;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  bytes = std::move(content);
  return true;
}

bool replaceFile(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t put = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    else done += static_cast<size_t>(put);
  }
  ok = ok && ::fchmod(file.get(), 0644) == 0 && ::fsync(file.get()) == 0;
  ok = file.close() && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(temporary.c_str());
  errno = error;
  return false;
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A short write that makes no progress means the disk is full; not a success.
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  // Delayed write errors (NFS, quotas) surface only at close.
  return file.close();
}
