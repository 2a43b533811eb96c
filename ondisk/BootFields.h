#pragma once
// Byte offsets of the boot-sector fields this program reads. The NTFS boot
// sector reuses the first 64 bytes of the FAT layout with its own meanings,
// so both decoders, the boot-sector views and the synthesis share one list.
#include <cstdint>

namespace ondisk::boot {

inline constexpr uint32_t kJumpCode = 0;          // 3 bytes
inline constexpr uint32_t kOemName = 3;           // 8 bytes
inline constexpr uint32_t kOemNameLength = 8;
inline constexpr uint32_t kSectorSizeField = 11;  // u16
inline constexpr uint32_t kSectorsPerCluster = 13;  // u8
inline constexpr uint32_t kReservedSectors = 14;  // u16
inline constexpr uint32_t kNumberOfFats = 16;     // u8
inline constexpr uint32_t kRootEntries = 17;      // u16
inline constexpr uint32_t kTotalSectors16 = 19;   // u16
inline constexpr uint32_t kMediaDescriptor = 21;  // u8
inline constexpr uint32_t kSectorsPerFat16 = 22;  // u16
inline constexpr uint32_t kSectorsPerTrack = 24;  // u16
inline constexpr uint32_t kNumberOfHeads = 26;    // u16
inline constexpr uint32_t kHiddenSectors = 28;    // u32
inline constexpr uint32_t kTotalSectors32 = 32;   // u32
inline constexpr uint32_t kSectorsPerFat32 = 36;  // u32
inline constexpr uint32_t kNtfsTotalSectors = 40;  // u64
inline constexpr uint32_t kRootCluster32 = 44;    // u32
inline constexpr uint32_t kNtfsMftCluster = 48;   // u64
inline constexpr uint32_t kNtfsMftMirrCluster = 56;  // u64
inline constexpr uint32_t kNtfsFileRecordSize = 64;  // s8

inline constexpr uint8_t kFatCopies = 2;

}  // namespace ondisk::boot
