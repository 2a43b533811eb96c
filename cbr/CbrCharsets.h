#pragma once
// The character sets in which ARJ archive names and MP3 ID3 titles are read.
// Process-wide; Settings replaces them from its drive-language table.
#include <string>

struct CbrCharsets {
  std::string arjName = "CP850";
  std::string id3v1 = "CP850";
  std::string id3v2 = "ISO8859-1";

  static CbrCharsets& instance();
};
