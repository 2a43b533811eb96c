#include "main/Wildcard.h"

#include <glib.h>

#include "main/Text.h"

std::string lowerUtf8(const std::string& text) {
  // The GLib case routines walk by the lead byte and would run past the end of a
  // truncated sequence; names from damaged disks are not always UTF-8.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  std::string out(lower);
  g_free(lower);
  g_free(valid);
  return out;
}

void WildcardMask::Free::operator()(GPatternSpec* pattern) const { g_pattern_spec_free(pattern); }

WildcardMask::WildcardMask(const std::string& mask)
    : text_(mask), pattern_(g_pattern_spec_new(lowerUtf8(mask).c_str())) {}

WildcardMask::~WildcardMask() = default;
WildcardMask::WildcardMask(WildcardMask&&) noexcept = default;
WildcardMask& WildcardMask::operator=(WildcardMask&&) noexcept = default;

bool WildcardMask::matches(const std::string& name) const {
  std::string lower = lowerUtf8(name);
  return g_pattern_spec_match_string(pattern_.get(), lower.c_str());
}

bool wildcardMatch(const std::string& mask, const std::string& name) { return WildcardMask(mask).matches(name); }

bool hasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }
