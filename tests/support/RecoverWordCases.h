/*
 * Pairs each recovery outcome with the exact sentence expected for it. setupCases and
 * problemsCases are the tables; setupResult and problemsResult turn one row into a
 * tree::RecoverResult that sets only that row's fields and leaves every other field as a
 * default-constructed result has it. A test can feed such a result to the wording code and compare
 * what comes out with the row's text.
 */
#pragma once
// What both front ends must say about a recovery result, word for word: the
// sentences the desktop program showed before the engine stopped wording them,
// which the terminal prints too.
#include <string>
#include <vector>

#include "recover/RecoverCommand.h"

namespace recoverwords {

// One destination-setup outcome: path and reason are what the result carries, and text is the full
// sentence with them spliced in; an empty text, as in the Ready row, means nothing is to be said.
struct SetupCase {
  tree::RecoverSetup setup;
  std::string path;
  std::string reason;
  std::string text;
};

// Paths are /d or under it, so each text shows where path and reason go; e.g. CannotMakeFolder
// with "/d" and "Permission denied" must read "Cannot make the Destination folder /d: Permission
// denied."
inline std::vector<SetupCase> setupCases() {
  using tree::RecoverSetup;
  return {
      {RecoverSetup::Ready, "/d", "", ""},
      {RecoverSetup::OnSource, "/d", "It is the Source image.",
       "The Destination /d cannot be used: It is the Source image. Recovered files must go to another disk."},
      {RecoverSetup::CannotMakeFolder, "/d", "Permission denied",
       "Cannot make the Destination folder /d: Permission denied."},
      {RecoverSetup::NotAFolder, "/d", "", "The Destination /d is not a folder."},
      {RecoverSetup::CannotWrite, "/d", "Read-only file system",
       "Cannot write in the Destination folder /d: Read-only file system."},
      {RecoverSetup::FolderIsFile, "/d/R", "", "/d/R exists and is not a folder; choose another Destination."},
      {RecoverSetup::CannotMakeReport, "/d/R.txt", "File exists",
       "Cannot make the report /d/R.txt on the Destination: File exists."},
  };
}

// Copies only the three setup fields, so the problem counters stay at their defaults and cannot
// add sentences of their own.
inline tree::RecoverResult setupResult(const SetupCase& c) {
  tree::RecoverResult result;
  result.setup = c.setup;
  result.setupPath = c.path;
  result.setupReason = c.reason;
  return result;
}

// name only labels the case in test output; the two flags and three counters are copied into the
// result.
struct ProblemsCase {
  const char* name;
  bool destinationFull;
  bool interrupted;
  uint64_t failedFiles;
  uint64_t splitFiles;
  uint64_t errorFiles;
  std::string text;
};

inline std::vector<ProblemsCase> problemsCases() {
  // The tail starts with a newline and every non-empty text has "\n" before it, so a blank line
  // always separates the problems from the closing sentence.
  const std::string tail = "\nSee report that follows this message.";
  // The "full" row also sets interrupted, yet its text holds one stop sentence that names the full
  // Destination; "everything" fixes the order: not recovered, split, then errors, with "1 file"
  // against "2 files".
  return {
      {"all whole", false, false, 0, 0, 0, ""},
      {"split", false, false, 0, 1, 0, "Some files have been split into volumes.\n" + tail},
      {"stopped", false, true, 0, 0, 0, "The recovery was stopped.\n" + tail},
      {"full", true, true, 1, 0, 0,
       "The Destination is full: the recovery was stopped.\n1 file was not recovered.\n" + tail},
      {"everything", false, false, 2, 3, 1,
       "2 files were not recovered.\nSome files have been split into volumes.\n"
       "Some files have been recovered with errors.\n" +
           tail},
  };
}

// Copies the five problem fields only; the setup fields keep their defaults.
inline tree::RecoverResult problemsResult(const ProblemsCase& c) {
  tree::RecoverResult result;
  result.destinationFull = c.destinationFull;
  result.interrupted = c.interrupted;
  result.failedFiles = c.failedFiles;
  result.splitFiles = c.splitFiles;
  result.errorFiles = c.errorFiles;
  return result;
}

}  // namespace recoverwords
