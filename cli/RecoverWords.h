#pragma once
// What this front end says about a recovery: the engine's result in words.
#include <string>

#include "recover/RecoverCommand.h"

namespace cli {

// Why the Destination could not be used; empty when it could.
std::string recoverSetupText(const tree::RecoverResult& result);
// Split files and files with errors; empty when there was neither.
std::string recoverProblemsText(const tree::RecoverResult& result);

}  // namespace cli
