#pragma once
// The summary-information property set of an OLE document: title, last-saved
// time and the application that wrote it.
#include <cstdint>
#include <string>

#include "main/Array.h"

namespace cbr {

struct OleSummary {
  std::string title;
  int64_t saved = -1;
  std::string type;  // from the application name, when the streams did not tell
};

// Reads the properties of the summary stream into summary; fields already set
// stay as they are. Damaged streams give what could be read.
void readOleSummary(ConstArray stream, OleSummary& summary);

}  // namespace cbr
