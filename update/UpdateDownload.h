#pragma once
// Where a download lands: a plain file name, a private folder in the
// temporary directory, a file made there only if it did not exist, and the
// sealed copy of the bytes that are checked and then started.
#include <cstdint>
#include <string>
#include <vector>

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The part of url after its last "/", reduced to a plain file name: no
// leading "." or "-" (so no "..", no hidden file, no option), no control
// bytes, at most kDownloadNameLimit bytes. Empty when nothing is left.
std::string downloadFileName(const std::string& url);
constexpr size_t kDownloadNameLimit = 200;

// Opens path for reading and writing only when it does not exist yet, and
// never through a symbolic link; mode 0600. Invalid on failure.
UniqueFd createExclusiveFile(const std::string& path);

// A folder only this user can enter, made fresh under the temporary
// directory for one download. The folder and the files made in it are
// deleted when the object goes, whatever ended the check.
class DownloadFolder {
 public:
  explicit DownloadFolder(const std::string& temporaryDirectory);
  ~DownloadFolder();
  DownloadFolder(const DownloadFolder&) = delete;
  DownloadFolder& operator=(const DownloadFolder&) = delete;

  bool valid() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The path name gets in the folder (the folder's path when it has none).
  std::string pathOf(const std::string& name) const;
  // createExclusiveFile in the folder; the file is deleted with the folder.
  UniqueFd createFile(const std::string& name);

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Copies the first size bytes of fd into an anonymous memory file and seals
// it against every change. What is checked and started afterwards is this
// copy, which no one can alter or swap. Invalid on failure or when fd holds
// another number of bytes.
UniqueFd sealedCopy(int fd, uint64_t size);
