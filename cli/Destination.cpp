/*
 * Opens write targets and turns marked-up messages into plain terminal text. Before the engine
 * builds its writer, openDestination tries the target itself with open(), so that a refusal comes
 * with errno's text rather than the engine's bare "cannot initialize".
 */
#include "cli/Destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/SourceGuard.h"

namespace cli {

namespace {

// These three types are opened as devices, with O_EXCL and no O_CREAT. Any other type is treated
// as an image file.
bool isDeviceType(const std::string& type) { return type == "drive" || type == "partition" || type == "floppy"; }

}  // namespace

dt::WriterPtr openDestination(const std::string& description, std::string& error) {
  const std::string id = descriptionValue(description, "id");
  // The engine's writers only say that opening failed; the system's reason
  // ("Device or resource busy" for a mounted disk) is what the user needs.
  const int flags = isDeviceType(descriptionValue(description, "type")) ? O_RDWR | O_EXCL | O_CLOEXEC
                                                                         : O_WRONLY | O_CREAT | O_CLOEXEC;
  // This open is only a probe, made for its errno. It is closed right away, and the writer that
  // buildWriter creates does its own open.
  const int probe = ::open(id.c_str(), flags, 0644);
  if (probe < 0) {
    error = formatText(_("Cannot initialize %1"), id) + "\n(" + std::strerror(errno) + ")";
    return nullptr;
  }
  ::close(probe);
  dt::WriterPtr writer = buildWriter(description, nullptr);
  if (!writer) error = formatText(_("Cannot initialize %1"), id) + "\n(" + formatText(_("invalid file: %1"), id) + ")";
  return writer;
}

// Tags are dropped first and entities decoded afterwards, with &amp; last. Example: "<b>a</b>
// &amp;lt;" becomes "a &lt;", not "a <". An unclosed '<' drops the rest of the text.
std::string plainText(const std::string& markup) {
  std::string out;
  for (size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == '<') {
      size_t close = markup.find('>', i);
      if (close == std::string::npos) break;
      i = close;
      continue;
    }
    out += markup[i];
  }
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    // The search resumes one character past the replacement, so a character that was just inserted
    // is never matched again.
    for (size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
      out.replace(at, std::strlen(entity), character);
  }
  return out;
}

}  // namespace cli
