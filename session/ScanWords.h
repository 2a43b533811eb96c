#pragma once
// The sentences both front ends say alike before and about a scan.
#include <string>

namespace session {

// The content patterns a Deep Scan needs cannot be read: a broken
// installation, named with what the system said.
std::string patternsUnreadableText(const std::string& path, int systemError);

}  // namespace session
