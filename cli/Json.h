#pragma once
// The few JSON pieces tvx prints.
#include <string>

namespace cli {

// A JSON string literal. File names may hold any bytes, but JSON text must be
// UTF-8: invalid sequences become U+FFFD.
std::string jsonString(const std::string& text);

}  // namespace cli
