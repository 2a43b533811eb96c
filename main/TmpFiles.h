#pragma once
// Files an operation made for a while (copies opened for viewing); they go
// when the list goes.
#include <string>
#include <vector>

class TmpFiles {
 public:
  TmpFiles() = default;
  ~TmpFiles();
  TmpFiles(const TmpFiles&) = delete;
  TmpFiles& operator=(const TmpFiles&) = delete;

  void add(const std::string& path) { paths_.push_back(path); }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
};
