#include "cbr/CbrCharsets.h"

#include "main/Settings.h"

namespace {

void follow(const std::string& arjName, const std::string& id3v1, const std::string& id3v2) {
  CbrCharsets& charsets = CbrCharsets::instance();
  charsets.arjName = arjName;
  charsets.id3v1 = id3v1;
  charsets.id3v2 = id3v2;
}

// Registered before main runs, so the first Settings (made once the language
// is known) already hands its defaults over.
const bool kHookRegistered = (Settings::setCbrCharsetsHook(&follow), true);

}  // namespace

CbrCharsets& CbrCharsets::instance() {
  (void)kHookRegistered;
  static CbrCharsets charsets;
  return charsets;
}
