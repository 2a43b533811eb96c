/*
 * Turns a download URL into a plain file name, makes a private folder under the temporary
 * directory, creates files in it only when they do not exist yet, and copies a finished download
 * into a sealed anonymous memory file. DownloadFolder records the path of each file createFile
 * made, so its destructor can unlink them before it removes the folder. When the folder could not
 * be made, createFile returns an invalid UniqueFd. sealedCopy takes any descriptor and its
 * expected size and hands back the copy rewound to its start.
 */
#include "update/UpdateDownload.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "main/DebugLog.h"
#include "main/Text.h"

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// The old descriptor is closed before the new one is stored, so reset() with no argument both
// closes it and leaves the object invalid.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

std::string downloadFileName(const std::string& url) {
  const size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  const size_t start = name.find_first_not_of(".-");
  if (start == std::string::npos) return std::string();
  name.erase(0, start);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are kept, so UTF-8 names pass unchanged.
    if (byte < 0x20 || byte == 0x7f) c = '_';
  }
  return shortenBytes(name, kDownloadNameLimit);
}

UniqueFd createExclusiveFile(const std::string& path) {
  return UniqueFd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

DownloadFolder::DownloadFolder(const std::string& temporaryDirectory) {
  std::string pattern = joinPath(temporaryDirectory, "tolvex-update-XXXXXX");
  // mkdtemp makes the folder with mode 0700 under a name no one could guess.
  if (mkdtemp(pattern.data())) {
    path_ = pattern;
  } else {
    DebugLog() << "UpdateDownload(40): " << temporaryDirectory << "\n";
  }
}

DownloadFolder::~DownloadFolder() {
  if (!valid()) return;
  for (const std::string& file : files_) unlink(file.c_str());
  // The files are unlinked first because rmdir only removes an empty folder; anything else left in
  // it makes rmdir fail, and only a debug line follows.
  if (rmdir(path_.c_str()) != 0) DebugLog() << "UpdateDownload(41): " << path_ << "\n";
}

std::string DownloadFolder::pathOf(const std::string& name) const {
  return name.empty() ? path_ : joinPath(path_, name);
}

UniqueFd DownloadFolder::createFile(const std::string& name) {
  // An empty name would make pathOf return the folder itself.
  if (!valid() || name.empty()) return UniqueFd();
  const std::string path = pathOf(name);
  UniqueFd fd = createExclusiveFile(path);
  if (fd.valid()) files_.push_back(path);
  return fd;
}

UniqueFd sealedCopy(int fd, uint64_t size) {
  struct stat info {};
  // The size is checked before any memory file is made, so a file of another length is rejected at
  // once.
  if (fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != size) return UniqueFd();
  UniqueFd copy(memfd_create("tolvex-installer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.valid()) return UniqueFd();
  char buffer[65536];
  uint64_t done = 0;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, size - done));
    const ssize_t n = pread(fd, buffer, want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the file ended before size bytes, and the copy is dropped.
    if (n <= 0) return UniqueFd();
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = write(copy.get(), buffer + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return UniqueFd();
      written += w;
    }
    done += static_cast<uint64_t>(n);
  }
  // The file grew while it was copied: it is not the download that was measured.
  if (done != size || fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != size) return UniqueFd();
  if (fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return UniqueFd();
  }
  // Writing left the offset at size; rewinding lets a reader of this descriptor start at byte 0.
  if (lseek(copy.get(), 0, SEEK_SET) != 0) return UniqueFd();
  return copy;
}
