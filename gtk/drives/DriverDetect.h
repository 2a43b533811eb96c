#pragma once
// The driver editor's Detect, without a window: which components it looks
// at, what a proposal puts into the form, and what the person is told.
#include <string>
#include <vector>

#include "gtk/drives/DriverForm.h"
#include "raid/RaidDetect.h"
#include "session/RaidMembers.h"

namespace gtk {

// The components to look at, in the order listed: every one but the missing
// member and blanks.
std::vector<std::string> detectMembers(const std::string& components);

// Why these members cannot be looked at (translated), before anything is
// opened; empty when they can. virtualDrivers: their ids name members too.
std::string detectMembersProblem(const std::vector<std::string>& members,
                                 const std::vector<std::string>& virtualDrivers = {});

// The sentence for members that cannot be looked at (translated); empty when
// they can, or when the reason has been shown already.
std::string memberCheckText(const session::MemberCheck& check);

// The type, layout, block size, member window and component order of the
// proposal, over members (the names given to the detection, by index); the
// id and the range fields are kept.
void applyProposal(DriverForm& form, const raid::RaidProposal& proposal, const std::vector<std::string>& members);

// What the best proposal is, how sure it is and why, with the notes that
// apply (translated, plain text). The detection has at least one proposal.
std::string detectionReport(const raid::RaidDetection& detection, const std::vector<std::string>& members);

// The sentence for a detection that has no proposal (translated).
std::string detectionProblemText(raid::RaidDetectProblem problem);

}  // namespace gtk
