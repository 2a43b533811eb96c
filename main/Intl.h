#pragma once
// Translation of user texts through the "tvx" message catalogue.
#include <libintl.h>

#include <string>

#define TVX_TEXT_DOMAIN "tvx"

// Marks and translates a user text. xgettext extracts the keywords _ and N_.
inline const char* _(const char* text) { return dgettext(TVX_TEXT_DOMAIN, text); }
inline const char* ngettext_tvx(const char* one, const char* many, unsigned long n) {
  return dngettext(TVX_TEXT_DOMAIN, one, many, n);
}
#define N_(text) (text)
