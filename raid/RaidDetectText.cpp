/*
 * Turns a detection into text for a person. proposalSummary describes the arrangement.
 * proposalEvidence and proposalConfidence say why it is believed and how strongly. detectionNotes
 * and detectionProblemSentence cover the flags and the failures. Translatable text goes through _,
 * and formatText fills its numbered slots.
 */
#include "raid/RaidDetectText.h"

#include <cmath>

#include "main/Intl.h"
#include "main/Text.h"
#include "ondisk/FsTypes.h"

namespace raid {

namespace {

// Uppercase names for display; raidLevelType gives the lowercase words used in a driver line.
std::string levelName(RaidLevel level) {
  switch (level) {
    case RaidLevel::Jbod: return "JBOD";
    case RaidLevel::Raid0: return "RAID0";
    case RaidLevel::Raid5: return "RAID5";
  }
  return "";
}

}  // namespace

std::string proposalSummary(const RaidProposal& p, const std::vector<std::string>& names) {
  std::string text = levelName(p.level);
  // Layout is shown only for RAID5, and block size is skipped for JBOD. Offset 0 is not mentioned.
  if (p.level == RaidLevel::Raid5) text += formatText(_(", layout %1"), raidLayoutName(p.layout));
  if (p.level != RaidLevel::Jbod) text += formatText(_(", block size %1 bytes"), std::to_string(p.blockSize));
  if (p.memberOffset) text += formatText(_(", data from byte %1 of each member"), std::to_string(p.memberOffset));
  std::string order;
  for (size_t slot = 0; slot < p.order.size(); ++slot) {
    const size_t index = p.order[slot];
    // Any index past the names, kAbsentMember included, shows as "(missing)".
    order += (slot ? ", " : "") + (index < names.size() ? names[index] : std::string(_("(missing)")));
  }
  return text + formatText(_(", members in order: %1"), order);
}

std::string proposalEvidence(const RaidProposal& p) {
  // Superblock evidence is reported in place of the links that were counted.
  if (!p.superblockVersion.empty()) return formatText(_("md superblocks, version %1"), p.superblockVersion);
  const StructureTally& t = p.structures;
  // The total is passed plus failed links, matching the share that rate turns into confidence.
  return formatText(t.partitioned ? _("%1 file system behind a partition table: %2 of %3 links line up")
                                  : _("%1 file system: %2 of %3 links line up"),
                    fileSystemName(t.kind, t.fatType), std::to_string(t.passed), std::to_string(t.passed + t.failed));
}

// Rounds to the nearest whole percent; a confidence of 0.9418 becomes 94.
int confidencePercent(const RaidProposal& p) { return static_cast<int>(std::lround(p.confidence * 100)); }

std::string proposalConfidence(const RaidProposal& p) {
  return formatText(_("Confidence: %1% (%2)"), std::to_string(confidencePercent(p)), proposalEvidence(p));
}

std::vector<std::string> detectionNotes(const RaidDetection& detection) {
  std::vector<std::string> notes;
  if (detection.superblocksUnusable)
    notes.push_back(_("Note: md superblocks were found but do not describe these members as one set a driver line "
                      "can read, so the contents decided."));
  // The size note is given only when the best proposal stripes its data; a JBOD best proposal gets
  // no note.
  if (detection.sizesDiffer && !detection.proposals.empty() && detection.proposals.front().level != RaidLevel::Jbod)
    notes.push_back(_("Note: the members differ in size; a striped set uses as much of each as the smallest "
                      "holds."));
  return notes;
}

std::string detectionProblemSentence(RaidDetectProblem problem) {
  switch (problem) {
    // None has no sentence and falls through to the empty string.
    case RaidDetectProblem::None: break;
    case RaidDetectProblem::TooFewMembers:
      return _("A disk set has at least two members; name every member of the set, in any order.");
    case RaidDetectProblem::TooManyMembers:
      return _("These members carry no md superblocks, and without them every order of the members is tried, "
               "which is done for at most six members.");
    case RaidDetectProblem::NothingFits:
      return _("No way of putting these members together starts with a FAT or NTFS file system or a partition "
               "table, so their level, order and block size cannot be told from their contents.");
  }
  return std::string();
}

}  // namespace raid
