#pragma once
// Whether a clone may be written where the person chose: never onto what the
// Source reads, never onto a device with a mounted file system.
#include <string>

#include "gtk/AppState.h"

namespace gtk {

// A sentence saying why the Destination described must not be written, or empty.
std::string cloneTargetRefusal(const AppState& state, const std::string& description);

}  // namespace gtk
