#pragma once
// FAT directory entries and directory sectors: the layout of a 32-byte entry,
// the entry test and the test that recognises a sector of directory entries.
#include <cstdint>
#include <optional>

#include "main/Array.h"

namespace ondisk {

inline constexpr uint32_t kDirEntrySize = 32;
inline constexpr uint32_t kDirEntriesPerSector = 16;

inline constexpr uint32_t kDirName = 0;  // 8 bytes
inline constexpr uint32_t kDirNameLength = 8;
inline constexpr uint32_t kDirExt = 8;   // 3 bytes
inline constexpr uint32_t kDirExtLength = 3;
inline constexpr uint32_t kDirAttr = 11;
inline constexpr uint32_t kDirReserved = 12;
inline constexpr uint32_t kDirClusterHigh = 20;
inline constexpr uint32_t kDirTime = 22;
inline constexpr uint32_t kDirDate = 24;
inline constexpr uint32_t kDirClusterLow = 26;
inline constexpr uint32_t kDirSize = 28;

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolumeLabel = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrLongName = 0x0F;  // only as the whole attribute byte
inline constexpr uint8_t kAttrUnused = 0xC0;

inline constexpr uint8_t kDirEntryFree = 0x00;     // first byte: end of the directory
inline constexpr uint8_t kDirEntryDeleted = 0xE5;  // first byte: deleted entry
inline constexpr uint8_t kDirEntryEscapedE5 = 0x05;  // first byte: a name that starts with 0xE5

// The Source code page under which short names are Shift-JIS text.
inline constexpr uint32_t kCodePageShiftJis = 932;

// (word at 20 << 16) | word at 26.
inline uint32_t dirEntryFirstCluster(ConstArray entry) {
  return (uint32_t{entry.u16(kDirClusterHigh)} << 16) | entry.u16(kDirClusterLow);
}

}  // namespace ondisk

struct DirSectorInfo {
  bool isFirst = false;  // holds "." and ".." of a subdirectory
  bool isFull = false;   // entry 15 is used, so the directory may go on
  uint32_t dotCluster = 0;
  uint32_t dotDotCluster = 0;
  uint32_t maxCluster = 0;
};

// entry: 32 bytes. maxSize 0 accepts any file size. sourceCodePage is the code
// page number of the Source character set; 932 validates names as Shift-JIS.
bool isValidDirEntry(ConstArray entry, uint32_t maxSize, uint32_t sourceCodePage);
// Empty when the sector is not a sector of directory entries.
std::optional<DirSectorInfo> checkDirSector(ConstArray sector, uint32_t maxSize, uint32_t sourceCodePage);
