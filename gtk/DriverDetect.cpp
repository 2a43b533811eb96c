/*
 * Connects RAID detection to the driver editor. It parses and checks the member list typed into
 * the editor, copies the best proposal into a DriverForm, and writes either a report of that
 * proposal or the text of a detection problem. A proposal's order holds indices into the members
 * vector as detectMembers returned it; an index past that vector's end stands for a slot no
 * supplied member fills.
 */
#include "gtk/DriverDetect.h"

#include <cmath>
#include <iterator>
#include <set>

#include "main/Intl.h"
#include "main/Text.h"
#include "ondisk/FsTypes.h"

namespace gtk {

namespace {

// The driver editor's types that a detected level becomes.
size_t typeIndexOf(raid::RaidLevel level) {
  // The level's type string is matched by text against driverTypes; a level with no matching entry
  // falls back to index 0.
  const char* type = raid::raidLevelType(level);
  for (size_t i = 0; i < driverTypes().size(); ++i)
    if (std::string(driverTypes()[i].type) == type) return i;
  return 0;
}

std::string memberName(const raid::RaidProposal& proposal, size_t slot, const std::vector<std::string>& members,
                       const std::string& absent) {
  // Example: order {1, 5} with two members gives the second member's name for slot 0 and absent
  // for slot 1.
  const size_t index = proposal.order[slot];
  return index < members.size() ? members[index] : absent;
}

std::string levelName(raid::RaidLevel level) {
  switch (level) {
    case raid::RaidLevel::Jbod: return "JBOD";
    case raid::RaidLevel::Raid0: return "RAID0";
    case raid::RaidLevel::Raid5: return "RAID5";
  }
  // Reached only for a level value outside the three named cases; it yields an empty name.
  return "";
}

std::string evidence(const raid::RaidProposal& p) {
  // md superblocks are the evidence when present; otherwise the structure tally is used. Example:
  // 7 passed and 1 failed reads "7 of 8 links line up".
  if (!p.superblockVersion.empty()) return formatText(_("md superblocks, version %1"), p.superblockVersion);
  const raid::StructureTally& t = p.structures;
  return formatText(t.partitioned ? _("%1 file system behind a partition table: %2 of %3 links line up")
                                  : _("%1 file system: %2 of %3 links line up"),
                    fileSystemName(t.kind, t.fatType), std::to_string(t.passed), std::to_string(t.passed + t.failed));
}

}  // namespace

std::vector<std::string> detectMembers(const std::string& components) {
  std::vector<std::string> members;
  // Each piece is trimmed of spaces and tabs, and empty pieces and the missing-component marker
  // are dropped. Example: "a, , b" gives {a, b}. Duplicates are kept here for detectMembersProblem
  // to report.
  for (const std::string& piece : splitList(components, ",")) {
    const std::string name = trim(piece, " \t");
    if (!name.empty() && name != kMissingComponent) members.push_back(name);
  }
  return members;
}

std::string detectMembersProblem(const std::vector<std::string>& members) {
  if (members.size() < 2)
    return _("A disk set has at least two members; add every member of the set, in any order, then press Detect.");
  std::set<std::string> seen;
  for (const std::string& name : members) {
    // Refused because a driver description line separates its fields with "|", as
    // runDriverEditor's "|size=" shows.
    if (name.find('|') != std::string::npos) return _("The component IDs cannot contain \"|\".");
    // insert reports false for a name already in the set, so the first repeated name is the one
    // reported.
    if (!seen.insert(name).second) return formatText(_("%1 is named twice; name each member once."), name);
  }
  return std::string();
}

void applyProposal(DriverForm& form, const raid::RaidProposal& proposal, const std::vector<std::string>& members) {
  form.typeIndex = typeIndexOf(proposal.level);
  // A RAID5 layout missing from kRaidLayouts leaves the form's previous layoutIndex. Every other
  // level is reset to 0 on the next line.
  for (size_t i = 0; i < std::size(kRaidLayouts); ++i)
    if (kRaidLayouts[i] == proposal.layout) form.layoutIndex = i;
  if (proposal.level != raid::RaidLevel::Raid5) form.layoutIndex = 0;
  // JBOD has no stripes, so its block size field is written as 0 whatever the proposal holds.
  form.blockSize = std::to_string(proposal.level == raid::RaidLevel::Jbod ? 0 : proposal.blockSize);
  form.memberOffset = std::to_string(proposal.memberOffset);
  form.memberSize = std::to_string(proposal.memberSize);
  std::string components;
  for (size_t slot = 0; slot < proposal.order.size(); ++slot)
    components += (slot ? ", " : "") + memberName(proposal, slot, members, kMissingComponent);
  form.components = components;
}

std::string detectionReport(const raid::RaidDetection& detection, const std::vector<std::string>& members) {
  // Only the first proposal is reported; the detection must hold at least one.
  const raid::RaidProposal& p = detection.proposals.front();
  std::string text = levelName(p.level);
  if (p.level == raid::RaidLevel::Raid5) text += formatText(_(", layout %1"), raidLayoutName(p.layout));
  if (p.level != raid::RaidLevel::Jbod) text += formatText(_(", block size %1 bytes"), std::to_string(p.blockSize));
  if (p.memberOffset) text += formatText(_(", data from byte %1 of each member"), std::to_string(p.memberOffset));
  std::string order;
  for (size_t slot = 0; slot < p.order.size(); ++slot)
    order += (slot ? ", " : "") + memberName(p, slot, members, _("(missing)"));
  text += formatText(_(", members in order: %1"), order) + "\n";
  // Confidence is a fraction rounded to a whole percent; for example 0.876 shows as 88%.
  text += formatText(_("Confidence: %1% (%2)"), std::to_string(std::lround(p.confidence * 100)), evidence(p));
  if (detection.superblocksUnusable)
    text += std::string("\n\n") + _("Note: md superblocks were found but do not describe these members as one set a "
                                    "driver line can read, so the contents decided.");
  // JBOD concatenates members, so differing sizes only warrant the note for striped levels.
  if (detection.sizesDiffer && p.level != raid::RaidLevel::Jbod)
    text += std::string("\n\n") + _("Note: the members differ in size; a striped set uses as much of each as the "
                                    "smallest holds.");
  text += std::string("\n\n") + _("The fields of the editor now hold this set; OK defines the driver.");
  return text;
}

std::string detectionProblemText(raid::RaidDetectProblem problem) {
  switch (problem) {
    // None falls through to the empty string, as does any value not listed.
    case raid::RaidDetectProblem::None: break;
    case raid::RaidDetectProblem::TooFewMembers:
      return _("A disk set has at least two members; add every member of the set, in any order, then press Detect.");
    case raid::RaidDetectProblem::TooManyMembers:
      return _("These members carry no md superblocks, and without them every order of the members is tried, "
               "which is done for at most six members.");
    case raid::RaidDetectProblem::NothingFits:
      return _("No way of putting these members together starts with a FAT or NTFS file system or a partition "
               "table, so their level, order and block size cannot be told from their contents.");
  }
  return std::string();
}

}  // namespace gtk
