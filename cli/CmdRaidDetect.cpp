// tvx raid-detect MEMBER...: how the members of a disk set go together, and
// the --driver line that reads them that way. The members are only read.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "ondisk/FsTypes.h"
#include "raid/RaidDetect.h"
#include "raid/RaidDetectText.h"
#include "session/RaidMembers.h"

namespace cli {

namespace {

// The set id written into every driver line this command prints, in the text form and in the JSON
// form alike, so every proposal names the set the same way.
const char kSetId[] = "raid";

// Writes the message to stderr after "tvx: " and returns kExitFailure, so a caller can stop with
// `return fail(...)`.
int fail(const std::string& text) {
  std::fprintf(stderr, "tvx: %s\n", text.c_str());
  return kExitFailure;
}

// Wraps the text in single quotes and turns each quote inside it into '\'' (close, escaped quote,
// reopen), so a printed --driver line pastes into a shell as one word; a'b becomes 'a'\''b'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Takes the first proposal as the best fit, so the detection passed in must hold at least one
// proposal.
void printText(const raid::RaidDetection& detection, const std::vector<std::string>& names) {
  const raid::RaidProposal& best = detection.proposals.front();
  std::printf("%s\n", raid::proposalSummary(best, names).c_str());
  std::printf("%s\n", raid::proposalConfidence(best).c_str());
  std::printf("--driver %s\n", shellQuoted(raid::raidDriverLine(best, kSetId, names)).c_str());
  for (const std::string& note : raid::detectionNotes(detection)) std::printf("%s\n", note.c_str());
  // With a single proposal the "Other fits" block is left out entirely.
  if (detection.proposals.size() < 2) return;
  std::printf("\n%s\n", _("Other fits:"));
  for (size_t i = 1; i < detection.proposals.size(); ++i) {
    const raid::RaidProposal& p = detection.proposals[i];
    std::printf("  %s\n    %s\n    --driver %s\n", raid::proposalSummary(p, names).c_str(),
                raid::proposalConfidence(p).c_str(), shellQuoted(raid::raidDriverLine(p, kSetId, names)).c_str());
  }
}

// Builds the whole JSON text in one string and writes it with a single fputs; "layout" appears
// only for RAID 5 proposals.
void printJson(const raid::RaidDetection& detection, const std::vector<std::string>& names) {
  std::string out = "{\"proposals\": [";
  for (size_t i = 0; i < detection.proposals.size(); ++i) {
    const raid::RaidProposal& p = detection.proposals[i];
    out += i ? ",\n  {" : "\n  {";
    out += "\"level\": " + jsonString(raid::raidLevelType(p.level));
    if (p.level == raid::RaidLevel::Raid5) out += ", \"layout\": " + jsonString(raidLayoutName(p.layout));
    out += ", \"blockSize\": " + std::to_string(p.blockSize);
    out += ", \"memberOffset\": " + std::to_string(p.memberOffset);
    out += ", \"memberSize\": " + std::to_string(p.memberSize);
    out += ", \"members\": [";
    // Members are listed in slot order, each naming the argument at index order[slot]; an index
    // past the given names is written as null.
    for (size_t slot = 0; slot < p.order.size(); ++slot)
      out += (slot ? ", " : "") + (p.order[slot] < names.size() ? jsonString(names[p.order[slot]]) : "null");
    out += "], \"confidence\": " + std::to_string(raid::confidencePercent(p));
    out += ", \"evidence\": " + jsonString(raid::proposalEvidence(p));
    out += ", \"driver\": " + jsonString(raid::raidDriverLine(p, kSetId, names)) + "}";
  }
  // The closing bracket goes on its own line only when at least one proposal was written; an empty
  // list stays "[]".
  out += detection.proposals.empty() ? "]" : "\n]";
  out += std::string(", \"parity\": ") + (detection.parity ? "true" : "false") + "}\n";
  std::fputs(out.c_str(), stdout);
}

// The sentence for members that cannot be looked at; empty when the reason
// has been shown already.
std::string memberText(const session::MemberCheck& check) {
  switch (check.problem) {
    case session::MemberProblem::TooFew:
      return _("A disk set has at least two members; name every member of the set, in any order.");
    case session::MemberProblem::BadName:
      return formatText(_("%1 cannot be named in a driver line: its name holds a comma or a bar."), check.member);
    default:
      return session::memberProblemSentence(check);
  }
}

}  // namespace

// The positional names are the members to read and also the labels every printed line uses, since
// a proposal's order holds indices into this same list.
int runRaidDetect(Context& context) {
  const std::vector<std::string>& names = context.line.positional;
  const session::MemberDetection result =
      session::detectMemberSet(names, context.line.global.drivers, context.terminal);
  if (result.check.problem != session::MemberProblem::None) {
    const std::string text = memberText(result.check);
    // An empty sentence means the reason was already shown, so the command fails without a second
    // message.
    return text.empty() ? kExitFailure : fail(text);
  }
  const raid::RaidDetection& detection = result.detection;
  // A detection problem is checked only after the members themselves passed, and output is printed
  // only when neither check failed.
  if (detection.problem != raid::RaidDetectProblem::None)
    return fail(raid::detectionProblemSentence(detection.problem));
  if (context.line.global.format == "json")
    printJson(detection, names);
  else
    printText(detection, names);
  return kExitOk;
}

}  // namespace cli
