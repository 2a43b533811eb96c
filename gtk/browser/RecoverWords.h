#pragma once
// What this front end says about a recovery: the engine's result in words.
#include <string>

#include "recover/RecoverCommand.h"
#include "session/RecoverWords.h"

namespace gtk {

// The hint shown when nothing is ticked.
std::string recoverHintText();
// "Selected: <counts>\nDestination: <folder>" for the confirmation.
std::string recoverConfirmText(const tree::ParseCounts& selected, const std::string& folder);
// The closing message ("You have recovered …").
std::string recoverDoneText(const tree::RecoverResult& result);

}  // namespace gtk
