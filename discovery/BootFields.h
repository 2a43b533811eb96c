#pragma once
// One field of a boot sector as the structure view shows it: its label, where
// it sits and how its bytes read. Each kind lists its own (FsKindFacts::bootFields).
#include <cstdint>

#include "main/Intl.h"
#include "ondisk/SectorLayout.h"

enum class BootFieldForm : uint8_t {
  Dec8,
  Dec16,
  Dec32,
  Dec64,
  Byte,     // hex in 2 columns and "h " (media descriptor, drive number)
  Hex32,    // hex and "h"
  Jump,     // three bytes as "ebh 52h 90h"
  Text,     // quoted, unprintable bytes as "."
  Mirrors,  // low 4 bits of the FAT32 flags word
  Active,   // 1 when bit 7 of the FAT32 flags word is clear
  Signature,
};

struct BootField {
  const char* label;  // untranslated (N_)
  uint32_t offset;
  uint32_t length;  // bytes compared for Text fields
  BootFieldForm form;
};

// The fields at the head of every boot sector that carries the DOS BIOS
// parameter block (FAT and NTFS alike).
inline constexpr BootField kBiosParameterFields[] = {
    {N_("Jump Code"), 0, 3, BootFieldForm::Jump},
    {N_("OEM Name"), 3, 8, BootFieldForm::Text},
    {N_("Sector Size"), 11, 2, BootFieldForm::Dec16},
    {N_("Sectors Per Cluster"), 13, 1, BootFieldForm::Dec8},
    {N_("Reserved Sectors"), 14, 2, BootFieldForm::Dec16},
    {N_("Number of FATs"), 16, 1, BootFieldForm::Dec8},
    {N_("Root Entries Count"), 17, 2, BootFieldForm::Dec16},
    {N_("Total Sectors (16)"), 19, 2, BootFieldForm::Dec16},
    {N_("Media Descriptor"), 21, 1, BootFieldForm::Byte},
    {N_("Sectors Per FAT"), 22, 2, BootFieldForm::Dec16},
    {N_("Sectors Per Track"), 24, 2, BootFieldForm::Dec16},
    {N_("Number of Heads"), 26, 2, BootFieldForm::Dec16},
    {N_("Hidden Sectors"), 28, 4, BootFieldForm::Dec32},
    {N_("Total Sectors (32)"), 32, 4, BootFieldForm::Dec32},
};
