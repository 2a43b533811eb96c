#pragma once
// What the window says when a command fails by exception: an internal fault
// (a user's mistake never arrives this way), with its tag and how to get a log.
#include <exception>
#include <string>

namespace gtk {

// Markup, ready for a message dialog.
std::string failureText(const std::exception& failure);

}  // namespace gtk
