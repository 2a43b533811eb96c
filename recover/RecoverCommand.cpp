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
#include "main/Settings.h"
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
// before anything is written: a sentence for the user, or empty.
std::string destinationProblem(const std::string& parent, const std::string& folderName,
                               const RecoverOptions& options) {
  std::string why;
  if (writesToSource(parent, options.sourcePaths, why))
    return formatText(_("The Destination %1 cannot be used: %2 Recovered files must go to another disk."), parent,
                      why);
  if (!isFolder(parent) && g_mkdir_with_parents(parent.c_str(), 0755) != 0)
    return formatText(_("Cannot make the Destination folder %1: %2."), parent, std::strerror(errno));
  if (!isFolder(parent)) return formatText(_("The Destination %1 is not a folder."), parent);
  if (::access(parent.c_str(), W_OK | X_OK) != 0)
    return formatText(_("Cannot write in the Destination folder %1: %2."), parent, std::strerror(errno));
  const std::string folder = joinPath(parent, folderName);
  struct stat info;
  if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return formatText(_("%1 exists and is not a folder; choose another Destination."), folder);
  return std::string();
}

uint64_t settingsSizeLimit() { return uint64_t(std::max<int64_t>(0, Settings::instance().fileSizeLimit())); }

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
  result.setupError = destinationProblem(parent, name, options);
  if (!result.setupError.empty()) return result;

  RecovererCopyOff sink(result.folder, result.folder, options.sizeLimit ? *options.sizeLimit : settingsSizeLimit());
  ofilebuf reportBuffer;
  // The report is made first: a Destination that cannot take it cannot take the files either.
  if (!createReport(parent, name, result.reportPath) || !reportBuffer.open(result.reportPath)) {
    result.setupError =
        formatText(_("Cannot make the report %1 on the Destination: %2."), joinPath(parent, name) + kReportExtension,
                   std::strerror(errno));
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

std::string recoverHintText() {
  return _("To recover individual files, right mouse click on the file. A red check-mark will appear, indicating "
           "the file has been tagged for recovery. Then, press the [Recover] button from the Menu Bar to start the "
           "recovery process.\n\nTo recover all files and folders, right mouse click on the \"Root\" folder (top "
           "left-hand column of folder listings). A red check-mark will appear, indicating all files have been "
           "tagged for recovery. Then, click the [Recover] button from the Menu Bar to start the recovery process.");
}

std::string recoverConfirmText(const ParseCounts& selected, const std::string& folder) {
  return std::string(_("Selected")) + ": " + countsText(selected) + "\n" + _("Destination") + ": " + folder;
}

std::string recoverProblemsText(const RecoverResult& result) {
  std::string text;
  if (result.destinationFull) text += std::string(_("The Destination is full: the recovery was stopped.")) + "\n";
  else if (result.interrupted) text += std::string(_("The recovery was stopped.")) + "\n";
  if (result.failedFiles > 0)
    text += formatText(ngettext_tvx("%1 file was not recovered.", "%1 files were not recovered.",
                                    static_cast<unsigned long>(result.failedFiles)),
                       formatCount(result.failedFiles)) +
            "\n";
  if (result.splitFiles > 0) text += std::string(_("Some files have been split into volumes.")) + "\n";
  if (result.errorFiles > 0) text += std::string(_("Some files have been recovered with errors.")) + "\n";
  if (!text.empty()) text += _("\nSee report that follows this message.");
  return text;
}

std::string recoverDoneText(const RecoverResult& result) {
  return _("You have recovered ") + countsText(result.recovered) + ".\n\n" +
         _("To confirm the validity of a file refer to the \"Status\" column and the F1 Help notes. To view and use "
           "the recovered data, the Destination Drive should now be attached to a working computer.");
}

}  // namespace tree
