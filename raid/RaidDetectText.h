#pragma once
// What a RAID detection tells a person, worded once for tvx and the driver
// editor: the proposal, how sure it is and why, its notes and its failures.
#include <string>
#include <vector>

#include "raid/RaidDetect.h"

namespace raid {

// "RAID5, layout left-symmetric, block size 65536 bytes, members in order:
// b, (missing), a": names are the members given, by index.
std::string proposalSummary(const RaidProposal& proposal, const std::vector<std::string>& names);
// Why the proposal is believed: the superblocks, or the links that line up.
std::string proposalEvidence(const RaidProposal& proposal);
// The confidence in whole percent.
int confidencePercent(const RaidProposal& proposal);
// "Confidence: 87% (FAT32 file system: 38 of 40 links line up)".
std::string proposalConfidence(const RaidProposal& proposal);
// The notes that apply to the best proposal, each a sentence.
std::vector<std::string> detectionNotes(const RaidDetection& detection);
// The sentence for a detection without a proposal; empty for None.
std::string detectionProblemSentence(RaidDetectProblem problem);

}  // namespace raid
