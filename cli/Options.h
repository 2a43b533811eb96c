#pragma once
// Each command's options as typed values, read once from the parsed command
// line (whose numbers the command table has already checked).
#include <cstdint>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "session/ScanKind.h"

namespace cli {

// Smallest --size-limit: below it every recovered file would become a crowd of volumes.
inline constexpr uint64_t kMinSizeLimit = 1ull << 20;

struct ScanOptions {
  std::string source;
  ScanKind kind = ScanKind::Deep;
  std::optional<uint64_t> start;
  std::optional<uint64_t> sectors;
  std::optional<std::string> load;
  std::optional<std::string> save;
};

// A command that works on one file system of the scan (--fs).
struct FsOptions {
  ScanOptions scan;
  std::string fs;  // an index of the scan's list, or "found"
};

struct TreeOptions {
  FsOptions fs;
  std::string path;  // "" is the root
  std::string hide;
  std::string only;
};

struct InfoOptions {
  FsOptions fs;
  std::string path;
};

struct ViewOptions {
  FsOptions fs;
  std::string component;
};

struct RecoverCommandOptions {
  TreeOptions tree;
  std::optional<std::string> to;
  std::string mask = "*";
  std::optional<uint64_t> sizeLimit;
};

// clone SOURCE DEST: where the copy starts on each side and how far it runs.
struct CloneOptions {
  std::string source;
  std::string destination;
  std::optional<uint64_t> start;
  std::optional<uint64_t> sectors;
  std::optional<uint64_t> destStart;
  std::optional<std::string> map;
};

// save-raw SOURCE FILE and restore-raw FILE TARGET: the byte range, read
// from for save-raw and written at for restore-raw.
struct RawOptions {
  std::string from;
  std::string to;
  std::optional<uint64_t> offset;
  std::optional<uint64_t> size;
};

ScanOptions scanOptions(const CommandLine& line);
FsOptions fsOptions(const CommandLine& line);
TreeOptions treeOptions(const CommandLine& line);
InfoOptions infoOptions(const CommandLine& line);
ViewOptions viewOptions(const CommandLine& line);
RecoverCommandOptions recoverOptions(const CommandLine& line);
CloneOptions cloneOptions(const CommandLine& line);
RawOptions rawOptions(const CommandLine& line);

}  // namespace cli
