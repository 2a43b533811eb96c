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
  // A named stream: the name of the file it belongs to (Name is then
  // "file:stream"), so that it follows the file when the file is renamed.
  std::string StreamOf = std::string();
};

namespace tree {

// What became of one file a map pushed through the sink.
class RecoveryResult {
 public:
  // Written to its end: whole, or with the unreadable fill where sectors failed.
  RecoveryResult(bool whole) : kind_(whole ? Kind::Whole : Kind::WithErrors) {}
  // Not written: where its data lies cannot be found. The sink may hold what
  // could be read of it, begun and not ended; the caller abandons it, so that
  // it never passes for the file. reason: a phrase for the report, translated.
  static RecoveryResult notWritten(std::string reason) {
    RecoveryResult result(false);
    result.kind_ = Kind::NotWritten;
    result.reason_ = std::move(reason);
    return result;
  }
  bool whole() const { return kind_ == Kind::Whole; }
  bool written() const { return kind_ != Kind::NotWritten; }
  const std::string& reason() const { return reason_; }
  explicit operator bool() const { return whole(); }

 private:
  enum class Kind { Whole, WithErrors, NotWritten };
  Kind kind_;
  std::string reason_;
};

class Recoverer {
 public:
  // Every failure of a sink meant for the user; the text is already translated.
  class Exception : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  // The Destination cannot take anything more (full, over quota): going on
  // would only make empty files.
  class DestinationFull : public Exception {
   public:
    using Exception::Exception;
  };

  // Relative names of every file (every volume) the sink closed, in order.
  std::vector<std::string> writtenFiles;
  // Extra volumes made for the current file; 0 after beginFile.
  int32_t volumeCount = 0;
  // Bytes of the current file the sink left as holes instead of writing
  // them; 0 after beginFile.
  uint64_t holeBytes = 0;

  // For each ticked directory before its contents.
  virtual void enterDirectory(const std::string& /*name*/, const std::vector<std::string>& /*path*/) {}
  // path: directory names from the tree root's child down to the file's parent.
  virtual void beginFile(RecoveryItem item, const std::vector<std::string>& path) = 0;
  // Zero or more times per file.
  virtual void writeData(const void* bytes, uint32_t length) = 0;
  // Between pieces of data: `length` bytes of zeros that the volume does not
  // store (a hole of a sparse file). A sink that can leave them out of its
  // file does so; this one writes the zeros.
  virtual void writeHole(uint64_t length);
  virtual void endFile() = 0;
  // The current file failed or the run was stopped while it was written: what
  // was written of it must not pass for the whole file. Returns what became of
  // it, for the report ("" when nothing of it was kept).
  virtual std::string abandonFile() { return std::string(); }
  virtual ~Recoverer() = default;
};

}  // namespace tree
