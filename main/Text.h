#pragma once
// Shared routines that fix how the program words and shapes text.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// "%1" … "%5" replaced by the arguments (one not supplied shows "%?"), "%%" is one "%".
std::string formatTextN(const std::string& templ, const std::vector<std::string>& args);
template <typename... Args>
std::string formatText(const std::string& templ, const Args&... args) {
  static_assert(sizeof...(Args) <= 5, "formatText takes at most five arguments");
  return formatTextN(templ, std::vector<std::string>{std::string(args)...});
}

std::string formatCount(uint64_t n);
std::string formatThousands(int64_t n);
std::string formatSize(uint64_t bytes);
std::string formatProgress(uint64_t done, uint64_t total);
std::string formatDuration(uint32_t seconds);

// How dates are written: ISO "2011-03-07", German "07.03.2011", US "03/07/2011" with a
// 12-hour clock. The process uses one style, chosen once from the interface language.
enum class DateStyle { ISO, German, US };
DateStyle dateStyleForLanguage(const std::string& language);
DateStyle dateStyle();

std::string formatDateTime(time_t time, bool withTime);
std::string formatDateTime(time_t time, bool withTime, DateStyle style);
std::string formatTimeOrInvalid(time_t time);
// -1 when the text is not a date (and time) written in the style.
time_t parseDateTime(const std::string& text, bool withTime);
time_t parseDateTime(const std::string& text, bool withTime, DateStyle style);

std::vector<std::string> splitList(const std::string& text, const std::string& separator);
std::string trim(const std::string& text, const std::string& characters);

bool wildcardMatch(const std::string& mask, const std::string& name);
bool hasWildcards(const std::string& text);

// Control characters and the invisible bidirectional marks and overrides:
// what must never reach a terminal or a name as it stands.
bool changesTextUnseen(uint32_t codePoint);
// The UTF-8 bytes of one code point (up to U+10FFFF; the decoders that call it
// have already turned broken surrogates into U+FFFD).
void appendUtf8(std::string& out, uint32_t codePoint);
std::string safeFileName(const std::string& name);
// Text from the Source as a terminal or a report may show it: control
// characters, invalid bytes and the invisible characters that reorder text
// (bidirectional overrides and isolates) become escapes such as "\x1b" and
// "\u202e"; a backslash becomes "\\". Everything else stays as it is.
// keepLayout lets line feeds and tabs through, for texts made of lines.
std::string displayText(const std::string& text, bool keepLayout = false);
// The same invisible reordering characters and the C1 controls replaced by "_",
// for names written to the Destination.
std::string withoutHiddenFormatting(const std::string& name);
std::string shortenBytes(const std::string& name, size_t n);
std::string shortenChars(const std::string& name, size_t n);
// Replaces name by its first free variant "stem-i.ext" (i = 1..limit) when
// exists(joinPath(directory, name)) is true; false (name unchanged) when none is free.
bool uniqueName(const std::string& directory, std::string& name,
                const std::function<bool(const std::string&)>& exists, unsigned limit);
// "stem-number.ext", the form uniqueName tries.
std::string numberedName(const std::string& name, uint64_t number);
std::string destinationRoundTrip(const std::string& name);
// The character set names are converted to on the Destination ("ISO8859-1" until Settings sets it).
const std::string& destinationCharset();
void setDestinationCharset(const std::string& charset);

std::string joinPath(const std::string& a, const std::string& b);
std::string dirName(const std::string& path);
std::string baseName(const std::string& path);
