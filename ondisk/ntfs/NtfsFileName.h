#pragma once
// The value of a FILE_NAME attribute: parent, times, size, flags and the name.
#include <cstdint>
#include <string>

#include "main/Array.h"

namespace ntfs {

constexpr uint32_t kFileNameNameOffset = 66;
constexpr uint32_t kFileNameFlagSystem = 0x4;
constexpr uint32_t kFileNameFlagDirectory = 0x10000000;

enum FileNameSpace : uint8_t { kNamespacePosix = 0, kNamespaceWin32 = 1, kNamespaceDos = 2, kNamespaceWin32AndDos = 3 };

struct FileNameValue {
  uint64_t parentRecord = 0;       // record number only
  uint64_t modificationTime = 0;   // FILETIME
  uint64_t realSize = 0;
  uint32_t flags = 0;
  uint8_t nameSpace = 0;
  uint8_t nameLength = 0;          // UTF-16 units
  uint32_t nameOffset = kFileNameNameOffset;
};

bool parseFileNameValue(ConstArray value, FileNameValue& fileName);

// The name of a parsed FILE_NAME value as UTF-8.
std::string fileNameText(ConstArray value, const FileNameValue& fileName);

// UTF-16LE bytes to UTF-8 (an odd last byte is ignored). Surrogate pairs
// become one character; a lone surrogate half contributes nothing.
std::string utf16leToUtf8(ConstArray bytes);

}  // namespace ntfs
