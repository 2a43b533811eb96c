#pragma once
// Drive description lines: "key=value" fields joined by "|", one line per
// Source or Destination ("type=drive|id=/dev/sda|size=...").
#include <cstdint>
#include <string>

// The value of the first field named key; an occurrence counts only at the start
// of the line or right after a "|", so "id" never matches inside "rangeOffset".
bool descriptionValue(const std::string& description, const std::string& key, std::string& value);
// The value, or empty when the field is absent.
std::string descriptionValue(const std::string& description, const std::string& key);

enum DescriptionLabelFlags : unsigned {
  kLabelMarkup = 1,     // Pango markup: size and type in blue bold, id in italics
  kLabelWithId = 2,     // append " (id)" except for network places, directories and files
  kLabelTranslate = 4,  // translate "Unknown" and the type word
};

// The text a list row, a Driver's DESCRIPTION and the wizard's summaries show.
std::string descriptionLabel(const std::string& description, const std::string& id, const std::string& type,
                             unsigned flags);
// Same, with id and type taken from the line.
std::string descriptionLabel(const std::string& description, unsigned flags);

// An unsigned decimal field; absent or not a number counts as 0.
uint64_t descriptionNumber(const std::string& description, const std::string& key);

// What a numeric field holds: nothing (missing or empty), an unsigned decimal
// number that fits 64 bits (value set), or anything else.
enum class NumberField { Absent, Valid, Invalid };
NumberField descriptionNumberField(const std::string& description, const std::string& key, uint64_t& value);
