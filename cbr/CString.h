#pragma once
// Backslash escape notation of signature texts in data files: "\xFF\xD8\xFF",
// "\0", "\t" and the like. Malformed escapes throw InternalError
// ("CString(28)", "CString(42)", "CString(60)", "CString(86)").
#include <string>

namespace cbr {

std::string unescapeCString(const std::string& text);

}  // namespace cbr
