/*
 * The window-free half of the driver editor's Detect. It reads the member names from the
 * components field, checks them before anything is opened, copies a proposal into a DriverForm,
 * and builds the translated texts that report the outcome. The editor calls detectMembers and
 * detectMembersProblem first. After a detection it calls either applyProposal with
 * detectionReport, or detectionProblemText.
 */
#include "gtk/drives/DriverDetect.h"

#include <iterator>

#include "main/Intl.h"
#include "main/Text.h"
#include "raid/RaidDetectText.h"
#include "storage/VirtualDriver.h"

namespace gtk {

namespace {

// The driver editor's types that a detected level becomes.
size_t typeIndexOf(raid::RaidLevel level) {
  // Returns the index of the driver type whose type string equals the level's, or 0, the range
  // driver, when none does.
  const char* type = raid::raidLevelType(level);
  for (size_t i = 0; i < driverTypes().size(); ++i)
    if (std::string(driverTypes()[i].type) == type) return i;
  return 0;
}

std::string tooFewMembersText() {
  return _("A disk set has at least two members; add every member of the set, in any order, then press Detect.");
}

std::string memberName(const raid::RaidProposal& proposal, size_t slot, const std::vector<std::string>& members,
                       const std::string& absent) {
  // order maps each slot to an index into members. An index past their end has no name, so that
  // slot shows absent.
  const size_t index = proposal.order[slot];
  return index < members.size() ? members[index] : absent;
}

}  // namespace

// "sda, , sdb" gives sda and sdb. Order and duplicates stay; the missing member marker is dropped,
// as it names no disk.
std::vector<std::string> detectMembers(const std::string& components) {
  std::vector<std::string> members;
  for (const std::string& piece : splitList(components, ",")) {
    const std::string name = trim(piece, " \t");
    if (!name.empty() && name != kMissingMember) members.push_back(name);
  }
  return members;
}

std::string detectMembersProblem(const std::vector<std::string>& members,
                                 const std::vector<std::string>& virtualDrivers) {
  return memberCheckText(session::checkMemberNames(members, virtualDrivers));
}

std::string memberCheckText(const session::MemberCheck& check) {
  switch (check.problem) {
    case session::MemberProblem::TooFew:
      return tooFewMembersText();
    // The components field splits at commas, so only a bar can be in the way.
    case session::MemberProblem::BadName:
      return _("The component IDs cannot contain \"|\".");
    default:
      return session::memberProblemSentence(check);
  }
}

void applyProposal(DriverForm& form, const raid::RaidProposal& proposal, const std::vector<std::string>& members) {
  form.typeIndex = typeIndexOf(proposal.level);
  // With no matching layout the form keeps the layout it had.
  for (size_t i = 0; i < std::size(kRaidLayouts); ++i)
    if (kRaidLayouts[i] == proposal.layout) form.layoutIndex = i;
  // Only RAID5 keeps its layout; every other level gets the first entry.
  if (proposal.level != raid::RaidLevel::Raid5) form.layoutIndex = 0;
  form.blockSize = std::to_string(proposal.level == raid::RaidLevel::Jbod ? 0 : proposal.blockSize);
  form.memberOffset = std::to_string(proposal.memberOffset);
  form.memberSize = std::to_string(proposal.memberSize);
  std::string components;
  for (size_t slot = 0; slot < proposal.order.size(); ++slot)
    components += (slot ? ", " : "") + memberName(proposal, slot, members, kMissingMember);
  form.components = components;
}

std::string detectionReport(const raid::RaidDetection& detection, const std::vector<std::string>& members) {
  // front() needs a proposal; onDetect refuses an empty list before calling.
  const raid::RaidProposal& p = detection.proposals.front();
  std::string text = raid::proposalSummary(p, members) + "\n" + raid::proposalConfidence(p);
  for (const std::string& note : raid::detectionNotes(detection)) text += "\n\n" + note;
  text += std::string("\n\n") + _("The fields of the editor now hold this set; OK defines the driver.");
  return text;
}

std::string detectionProblemText(raid::RaidDetectProblem problem) {
  // The editor asks for two members before it detects; the rest is the engine's sentence.
  if (problem == raid::RaidDetectProblem::TooFewMembers) return tooFewMembersText();
  return raid::detectionProblemSentence(problem);
}

}  // namespace gtk
