#pragma once
// The sentences both front ends say alike about a recovery's result.
#include <string>

#include "recover/RecoverCommand.h"

namespace session {

// Why the Destination could not be used; empty when it could.
std::string recoverSetupText(const tree::RecoverResult& result);
// Split files and files with errors; empty when there was neither.
std::string recoverProblemsText(const tree::RecoverResult& result);

}  // namespace session
