/*
 * Builds the translated message shown when the content-pattern file a Deep Scan needs cannot be
 * read, naming the path and the system's error text.
 */
#include "session/ScanWords.h"

#include <cstring>

#include "main/Intl.h"
#include "main/Text.h"

namespace session {

std::string patternsUnreadableText(const std::string& path, int systemError) {
  return formatText(_("The file of content patterns %1 cannot be read (%2), so a Deep Scan cannot look for files by "
                      "their content. Reinstall Tolvex."),
                    path, std::strerror(systemError));
}

}  // namespace session
