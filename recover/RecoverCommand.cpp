#include "recover/RecoverCommand.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "main/ofilebuf.h"
#include "recover/ParserRecover.h"
#include "recover/RecovererCopyOff.h"
#include "storage/linux/SourceGuard.h"
#include "tree/Parser.h"
#include "tree/ReportHeader.h"

namespace tree {

namespace {

constexpr unsigned kUniqueTries = 999;
constexpr size_t kFolderNameBytes = 32;
const char kReportExtension[] = ".txt";

bool existsAtAll(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A proposed folder is free only when its report's name is free as well.
bool folderOrReportExists(const std::string& path) {
  return existsAtAll(path) || existsAtAll(path + kReportExtension);
}

// The report is made here, exclusively: an existing file of that name keeps
// its content and the report takes the next free name.
bool createReport(const std::string& parent, const std::string& folderName, std::string& reportPath) {
  std::string name = folderName + kReportExtension;
  if (!uniqueName(parent, name, existsAtAll, kUniqueTries)) {
    DebugLog() << "RecoverCommand(45): " << joinPath(parent, name) << ' ' << std::strerror(EEXIST) << '\n';
    return false;
  }
  reportPath = joinPath(parent, name);
  const int descriptor = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    DebugLog() << "RecoverCommand(51): " << reportPath << ' ' << std::strerror(errno) << '\n';
    return false;
  }
  ::close(descriptor);
  return true;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Everything that would make the walk fail on its first file, found out
// before anything is written: left in result's setup fields.
void checkDestination(const std::string& parent, const std::string& folderName, const RecoverOptions& options,
                      RecoverResult& result) {
  auto fail = [&](RecoverSetup setup, const std::string& path, const std::string& reason) {
    result.setup = setup;
    result.setupPath = path;
    result.setupReason = reason;
  };
  std::string why;
  if (writesToSource(parent, options.sourcePaths, why)) return fail(RecoverSetup::OnSource, parent, why);
  if (!isFolder(parent) && g_mkdir_with_parents(parent.c_str(), 0755) != 0)
    return fail(RecoverSetup::CannotMakeFolder, parent, std::strerror(errno));
  if (!isFolder(parent)) return fail(RecoverSetup::NotAFolder, parent, std::string());
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return fail(RecoverSetup::CannotWrite, parent, std::strerror(errno));
  const std::string folder = joinPath(parent, folderName);
  struct stat info;
  if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return fail(RecoverSetup::FolderIsFile, folder, std::string());
}

// Runs the walk; whatever escapes it is told to the user and ends the walk
// like a Cancel would, so the command still closes everything.
void runWalk(ParserRecover& parser, FrTreeInterface& userInterface, RecoverResult& result) {
  try {
    parser.run();
    return;
  } catch (const std::exception& failure) {
    result.exceptionText = failure.what();
    DebugLog() << "TreeInterface(230): " << result.exceptionText << '\n';
    userInterface.message(false, _("Exception: ") + result.exceptionText, false, nullptr);
  } catch (...) {
    result.exceptionText = _("Unknown exception");
    DebugLog() << "TreeInterface(233)\n";
    userInterface.message(false, result.exceptionText, false, nullptr);
  }
}

}  // namespace

ParseCounts countTicked(Map& map, FrTreeInterface* userInterface) {
  ParserInformation information(map);
  ParseCountsPair counts{};
  information.run(counts, true, userInterface);
  return counts[1];
}

std::string recoverFolderName(time_t now) {
  struct tm local;
  char name[kFolderNameBytes + 1] = "";
  if (!localtime_r(&now, &local) || strftime(name, sizeof name, "Recover-%Y%m%d%H%M", &local) == 0)
    return "Recover";
  return name;
}

RecoverResult recoverTicked(Map& map, const std::string& parent, FrTreeInterface& userInterface,
                            const RecoverOptions& options) {
  RecoverResult result;
  result.selected = countTicked(map, &userInterface);
  if (result.selected.files == 0) {
    result.nothingTicked = true;
    return result;
  }
  std::string name = options.folderName;
  if (name.empty()) {
    name = recoverFolderName(options.now ? options.now : time(nullptr));
    // When all names are taken the files still go in unique names below the last one.
    uniqueName(parent, name, folderOrReportExists, kUniqueTries);
  }
  result.folder = joinPath(parent, name);
  checkDestination(parent, name, options, result);
  if (result.setupFailed()) return result;

  RecovererCopyOff sink(result.folder, result.folder, options.sizeLimit);
  ofilebuf reportBuffer;
  // The report is made first: a Destination that cannot take it cannot take the files either.
  if (!createReport(parent, name, result.reportPath) || !reportBuffer.open(result.reportPath)) {
    result.setup = RecoverSetup::CannotMakeReport;
    result.setupPath = joinPath(parent, name) + kReportExtension;
    result.setupReason = std::strerror(errno);
    return result;
  }
  std::ostream report(&reportBuffer);
  writeReportHeader(report, map, N_("Recovered Selected Files Report"), 0, false, true, false, false);

  ParserRecover parser(map, report, sink, &userInterface);
  std::shared_ptr<ProgressBoxIC> progress = userInterface.createProgress(_("Recovering Files"));
  if (progress && options.onProgress) options.onProgress(*progress, result.selected.bytes);
  sink.setInterfaceCallback(progress.get());
  parser.setInterfaceCallback(progress.get());
  runWalk(parser, userInterface, result);
  parser.setInterfaceCallback(nullptr);
  sink.setInterfaceCallback(nullptr);
  progress.reset();

  sink.finish();
  report.flush();
  result.reportWritten = reportBuffer.close();
  result.writtenFiles = sink.writtenFiles;
  result.splitFiles = parser.splitFiles;
  result.errorFiles = parser.errorFiles;
  result.recovered = parser.recovered;
  result.failedFiles = parser.failedFiles;
  result.destinationFull = parser.destinationFull;
  result.interrupted = parser.interrupted;
  return result;
}

}  // namespace tree
