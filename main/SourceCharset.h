#pragma once
// Decoding of names read from the Source: the process-wide Source character
// set (the OEM code page of short names) and UTF-16 code units.
#include <cstdint>
#include <string>

// "CP437" until changed.
const std::string& sourceCharset();
// The number of a "CPnnn" name (either case), 0 for other names.
int sourceCodepage();
// Called by Settings whenever oemCharset changes.
void setSourceCharset(const std::string& name);

// Bytes in the Source character set to UTF-8. Only the text before the first
// sequence that is invalid in that set is converted; empty when nothing converts.
std::string oemToUtf8(const std::string& bytes);
std::string oemToUtf8(const void* bytes, size_t length);
// Same conversion for any character set.
std::string charsetToUtf8(const void* bytes, size_t length, const std::string& charset);

// One UTF-16 code unit on its own; surrogate halves give the empty text.
std::string utf16UnitToUtf8(uint16_t unit);

