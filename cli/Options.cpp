/*
 * Turns the parsed CommandLine into each command's typed option record. A missing value becomes an
 * empty optional or an empty string, depending on whether the record must tell "not given" apart
 * from "given empty".
 */
#include "cli/Options.h"

namespace cli {

namespace {

// This is nullopt both when the option is absent and when its text is not a plain unsigned
// decimal.
std::optional<uint64_t> number(const CommandLine& line, const char* name) {
  unsigned long long value = 0;
  if (!line.values.count(name) || !parseUnsigned(line.value(name), value)) return std::nullopt;
  return static_cast<uint64_t>(value);
}

// An option given with an empty value yields "", not nullopt. Only an absent option yields
// nullopt.
std::optional<std::string> text(const CommandLine& line, const char* name) {
  if (!line.values.count(name)) return std::nullopt;
  return line.value(name);
}

}  // namespace

ScanOptions scanOptions(const CommandLine& line) {
  ScanOptions options;
  options.source = line.positional.empty() ? std::string() : line.positional[0];
  // The scan is Deep unless --quick is given. The --deep flag is never read, because Deep is
  // already the default.
  options.kind = line.flags.count("--quick") > 0 ? ScanKind::Quick : ScanKind::Deep;
  options.start = number(line, "--start");
  options.sectors = number(line, "--sectors");
  options.load = text(line, "--load");
  options.save = text(line, "--save");
  return options;
}

// Without --fs the field is an empty string.
FsOptions fsOptions(const CommandLine& line) { return FsOptions{scanOptions(line), line.value("--fs")}; }

TreeOptions treeOptions(const CommandLine& line) {
  return TreeOptions{fsOptions(line), line.value("--path"), line.value("--hide"), line.value("--only")};
}

InfoOptions infoOptions(const CommandLine& line) {
  return InfoOptions{fsOptions(line), line.positional.size() > 1 ? line.positional[1] : std::string()};
}

ViewOptions viewOptions(const CommandLine& line) { return ViewOptions{fsOptions(line), line.value("--component")}; }

RecoverCommandOptions recoverOptions(const CommandLine& line) {
  RecoverCommandOptions options;
  options.tree = treeOptions(line);
  options.to = text(line, "--to");
  // Without --mask the mask is "*", the same default as the field's own.
  options.mask = line.value("--mask", "*");
  options.sizeLimit = number(line, "--size-limit");
  return options;
}

namespace {

// A missing argument gives an empty string.
std::string positional(const CommandLine& line, size_t index) {
  return index < line.positional.size() ? line.positional[index] : std::string();
}

}  // namespace

CloneOptions cloneOptions(const CommandLine& line) {
  return CloneOptions{positional(line, 0),          positional(line, 1),        number(line, "--start"),
                      number(line, "--sectors"),    number(line, "--dest-start"), text(line, "--map")};
}

RawOptions rawOptions(const CommandLine& line) {
  return RawOptions{positional(line, 0), positional(line, 1), number(line, "--offset"), number(line, "--size")};
}

}  // namespace cli
