/*
 * Turns a partition-table system id into a short display name by a linear search of a fixed table,
 * returning the name through the translation function. An id not in the table is shown as its
 * two-digit upper-case hex code in brackets.
 */
#include "ondisk/mbr/PartitionTypeNames.h"

#include <cstdio>

#include "main/Intl.h"

namespace {

// One table row: a system id and its untranslated display name.
struct TypeName {
  uint8_t id;
  const char* name;
};

// Several ids share a name: they are variants nobody tells apart by name.
constexpr TypeName kTypeNames[] = {
    {0x00, N_("Unused")}, {0x01, N_("FAT 12")}, {0x02, N_("XenixR")}, {0x03, N_("XenixU")},
    {0x04, N_("FAT 16")}, {0x05, N_("Extend")}, {0x06, N_("BigDOS")}, {0x07, N_("NTFS")},
    {0x08, N_("AIXbt")}, {0x09, N_("AIXdt")}, {0x0A, N_("OS/2BM")}, {0x0B, N_("FAT 32")},
    {0x0C, N_("FAT32X")}, {0x0E, N_("FAT16X")}, {0x0F, N_("Win95X")}, {0x10, N_("OPUS")},
    {0x11, N_("FAT12h")}, {0x12, N_("Compaq")}, {0x14, N_("FAT16h")}, {0x16, N_("FAT16h")},
    {0x17, N_("NTFSh")}, {0x18, N_("AstWin")}, {0x24, N_("NecDOS")}, {0x3C, N_("PQrcv")},
    {0x40, N_("Venix")}, {0x41, N_("DR_Mnx")}, {0x42, N_("DR_SFS")}, {0x43, N_("DR_Lin")},
    {0x50, N_("DskMng")}, {0x51, N_("Nvl1")}, {0x52, N_("CP/M")}, {0x53, N_("DMAux3")},
    {0x54, N_("DM6")}, {0x55, N_("EzDrv")}, {0x56, N_("GldnBw")}, {0x5C, N_("Priam")},
    {0x61, N_("SpdStr")}, {0x64, N_("Nvl286")}, {0x65, N_("Nvl386")}, {0x75, N_("PC/IX")},
    {0x77, N_("QNX4.x")}, {0x78, N_("QNX4x2")}, {0x79, N_("QNX4x3")}, {0x80, N_("Mnx14a")},
    {0x81, N_("MnxOld")}, {0x82, N_("LinSwp")}, {0x83, N_("Linux")}, {0x84, N_("OS/2h")},
    {0x85, N_("LinExt")}, {0x86, N_("NTFSv")}, {0x87, N_("NTFSV")}, {0x93, N_("Ameoba")},
    {0x94, N_("AmbBBT")}, {0xA0, N_("IBMPad")}, {0xA5, N_("BSD386")}, {0xA6, N_("OpnBSD")},
    {0xA7, N_("NeXT")}, {0xB7, N_("BSDI")}, {0xB8, N_("BSDIsw")}, {0xC1, N_("DRDOS1")},
    {0xC4, N_("DRDOS2")}, {0xC6, N_("DRDOS3")}, {0xC7, N_("Syrinx")}, {0xDB, N_("CP/M")},
    {0xE1, N_("SpdStr")}, {0xE3, N_("DOS RO")}, {0xE4, N_("SpdS16")}, {0xEB, N_("BeOS")},
    {0xF1, N_("SpdStr")}, {0xF2, N_("DOS3.3")}, {0xF4, N_("SpdStr")}, {0xFE, N_("SpdStr")},
    {0xFF, N_("XnxBBT")},
};

}  // namespace

// The first row with a matching id wins; the search runs over the whole table for an unlisted id.
std::string partitionTypeName(uint8_t id) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.id == id) return _(entry.name);
  }
  // "(", two hex digits, "h)" and the terminator need 6 of the 8 bytes; a uint8_t never prints
  // more than two digits, so 0x1F becomes "(1Fh)".
  char code[8];
  std::snprintf(code, sizeof code, "(%02Xh)", static_cast<unsigned>(id));
  return code;
}
