/*
 * Renders a FILE record as labelled, translated text. recordText parses the header and undoes the
 * fixup in the caller's bytes, reporting either failure without stopping. It then prints the
 * header fields and has attributesText walk the attributes. Each attribute gets its header and
 * then either a resident value decoded by type or its non-resident sizes and runlist. Attribute
 * and value text goes to separate streams, and block indents them. A range error from any accessor
 * is caught by recordText or residentValueText, which keep what was produced and then append "Out
 * Of Range".
 */
#include "ondisk/ntfs/NtfsRecordText.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "main/FileTime.h"
#include "main/Intl.h"
#include "main/SourceCharset.h"
#include "main/Text.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "ondisk/ntfs/Runlist.h"

namespace ntfs {

namespace {

constexpr uint32_t kUsaOffsetField = 4;
constexpr uint32_t kLaterFormatUsaOffset = 48;
constexpr uint32_t kMinimalListEntry = 25;
constexpr uint32_t kMinimalIndexEntry = 15;
constexpr uint32_t kSubNodeVcnSize = 8;

// Every label goes through translation and is followed by a colon and a tab.
void line(std::ostream& s, const char* label) { s << _(label) << ":\t"; }

template <class T>
void field(std::ostream& s, const char* label, T value) {
  line(s, label);
  s << value << "\n";
}

// The inner text with a tab before every line that is not empty.
void block(std::ostream& s, const char* label, const std::string& inner) {
  s << _(label) << " {\n";
  std::istringstream lines(inner);
  std::string text;
  while (std::getline(lines, text)) s << (text.empty() ? "" : "\t") << text << "\n";
  s << "}\n";
}

void referenceText(std::ostream& s, uint64_t reference) {
  line(s, "File Reference");
  s << (reference & kRecordNumberMask) << ", ";
  line(s, "Sequence Number");
  s << (reference >> 48);
}

void utf16Text(std::ostream& s, ConstArray view) {
  // An odd last byte is skipped.
  for (uint32_t i = 0; i + 1 < view.size(); i += 2) s << utf16UnitToUtf8(view.u16(i));
}

void timesText(std::ostream& s, ConstArray v) {
  static const char* const kLabels[] = {"Creation Time", "Modification Time", "MFT Modification Time", "Access Time"};
  for (uint32_t i = 0; i < 4; ++i) {
    line(s, kLabels[i]);
    fileTimeText(s, v.u64(8 * i));
    s << "\n";
  }
}

void standardInformationText(std::ostream& s, ConstArray v) {
  timesText(s, v);
  fileAttributesText(s, v.u32(32));
  s << "\n";
  field(s, "Versions Number", v.u32(36));
  field(s, "Version", v.u32(40));
  field(s, "Class ID", v.u32(44));
  // The owner, security, quota and sequence fields are printed only when the value has at least 72
  // bytes.
  if (v.size() > 71) {
    field(s, "Owner ID", v.u32(48));
    field(s, "Security ID", v.u32(52));
    field(s, "Quota Charged", v.u64(56));
    field(s, "Update Sequence Number", v.u64(64));
  }
}

void nameText(std::ostream& s, ConstArray v, uint32_t lengthAt, uint32_t offset, uint8_t offsetWidth) {
  const uint32_t length = v.u8(lengthAt);
  line(s, "Name Length");
  s << length << ", ";
  line(s, "Offset");
  s << offset << "\t'";
  utf16Text(s, v.sub(offset, 2 * length));
  s << "'\n";
  (void)offsetWidth;
}

void attributeListText(std::ostream& s, ConstArray v) {
  // Each entry's size is at +4. A size of 25 or less ends the walk, which also keeps a zero size
  // from looping forever.
  for (uint32_t p = 0; p < v.size();) {
    const uint32_t len = v.u16(p + 4);
    s << "--- " << _("Entry Offset") << ": " << p << ", " << _("Size") << ": " << len << " ---\n";
    if (len <= kMinimalListEntry) {
      s << _("Error") << ": " << _("Entry Size") << "\n";
      return;
    }
    ConstArray e = v.sub(p, len);
    attributeTypeText(s, e.u32(0));
    s << "\n";
    field(s, "Size", e.u16(4));
    // In a list entry the name length byte is at 6 and the name offset byte at 7.
    nameText(s, e, 6, e.u8(7), 1);
    field(s, "VCN", e.u64(8));
    referenceText(s, e.u64(16));
    s << "\n";
    field(s, "Instance", e.u16(24));
    s << "\n";
    p += len;
  }
}

void fileNameText(std::ostream& s, ConstArray v) {
  s << _("Parent") << " ";
  referenceText(s, v.u64(0));
  s << "\n";
  // The four times lie at 8 through 39 of a FILE_NAME value.
  timesText(s, v.sub(8, 32));
  field(s, "Allocated Size", v.u64(40));
  field(s, "Real Size", v.u64(48));
  fileAttributesText(s, v.u32(56));
  s << "\n";
  const uint32_t length = v.u8(64);
  field(s, "File Name Length", length);
  line(s, "File Namespace");
  static const char* const kSpaces[] = {"POSIX", "WIN32", "DOS", "WIN32 and DOS"};
  const uint8_t space = v.u8(65);
  // Namespace values above 3 have no label and are printed as numbers.
  if (space < 4) s << _(kSpaces[space]);
  else s << unsigned(space);
  s << "\n";
  line(s, "File Name");
  s << "'";
  utf16Text(s, v.sub(66, 2 * length));
  s << "'\n";
}

void indexRootText(std::ostream& s, ConstArray v) {
  attributeTypeText(s, v.u32(0));
  s << "\n";
  field(s, "Collation Rule", v.u32(4));
  field(s, "Index Allocation Entry Size", v.u32(8));
  field(s, "Clusters Per Index Record", unsigned(v.u8(12)));
  indexHeaderText(s, v.sub(16), v.u32(0));
}

void residentValueText(std::ostream& s, ConstArray a) {
  // A resident value has a 32-bit length at 16 and a 16-bit offset at 20, both relative to the
  // attribute.
  const uint32_t length = a.u32(16);
  const uint32_t offset = a.u16(20);
  line(s, "Stream Length");
  s << length << ", ";
  line(s, "Offset");
  s << offset << "\n";
  field(s, "Indexed", unsigned(a.u8(22)));
  std::ostringstream inner;
  bool overrun = false;
  try {
    // A range error while decoding is caught here, so the header lines above stay and whatever was
    // decoded still shows.
    ConstArray v = a.sub(offset, length);
    switch (a.u32(0)) {
      case kAttrStandardInformation: standardInformationText(inner, v); break;
      case kAttrAttributeList: attributeListText(inner, v); break;
      case kAttrFileName: fileNameText(inner, v); break;
      case kAttrVolumeName:
        line(inner, "Volume Name");
        inner << "'";
        utf16Text(inner, v);
        inner << "'\n";
        break;
      case kAttrIndexRoot: indexRootText(inner, v); break;
      // Other types print no Stream block.
      default: break;
    }
  } catch (const std::out_of_range&) {
    overrun = true;
  }
  if (!inner.str().empty()) block(s, "Stream", inner.str());
  if (overrun) s << "\n" << _("Out Of Range") << "\n";
}

void nonResidentText(std::ostream& s, ConstArray a) {
  field(s, "Start VCN", a.u64(16));
  field(s, "Last VCN", a.u64(24));
  const uint32_t offset = a.u16(32);
  line(s, "Runlist Offset");
  s << offset;
  // The runlist is decoded only when its offset lies inside the attribute; the compression flag
  // sets the parser's mode, and a runlist that fails to decode is shown as raw bytes.
  if (offset < a.size()) {
    s << "\t";
    ConstArray bytes = a.sub(offset);
    RunlistParser parser((a.u16(12) & kAttrFlagCompressionMask) != 0);
    if (parser.parseRunlist(bytes) && parser.finish()) {
      runlistText(s, parser.entries());
    } else {
      line(s, "Invalid Runlist");
      byteListText(s, bytes);
    }
  }
  s << "\n";
  field(s, "Compression Unit Size", a.u16(34));
  field(s, "Allocated Size", a.u64(40));
  field(s, "Real Size", a.u64(48));
  field(s, "Initialized Size", a.u64(56));
}

void attributeHeaderText(std::ostream& s, ConstArray a) {
  attributeTypeText(s, a.u32(0));
  s << "\n";
  field(s, "Size", a.u32(4));
  field(s, "Non-resident", unsigned(a.u8(8)));
  nameText(s, a, 9, a.u16(10), 2);
  field(s, "Flags", a.u16(12));
  field(s, "Instance", a.u16(14));
}

void attributesText(std::ostream& s, ConstArray record) {
  // The first attribute offset is at 20; the walk ends at an invalid header or the end marker.
  uint32_t offset = record.u16(20);
  for (;;) {
    s << _("Attribute Offset") << ": " << offset << "\n";
    AttributeHeader header;
    if (!parseAttributeHeader(record, offset, header)) {
      s << "\n" << _("Invalid Attribute") << "\n";
      return;
    }
    if (header.isEnd()) {
      s << "$END\n";
      return;
    }
    ConstArray a = record.sub(offset, header.length);
    attributeHeaderText(s, a);
    if (header.resident) residentValueText(s, a);
    else nonResidentText(s, a);
    s << "\n";
    offset += header.length;
  }
}

}  // namespace

void fileTimeText(std::ostream& s, uint64_t fileTime) {
  s << fileTime;
  // When the time cannot be converted (kNoFileTime) only the raw number is printed.
  const uint32_t unix = fileTimeToUnix(fileTime);
  if (unix != kNoFileTime) s << "\t" << formatTimeOrInvalid(static_cast<time_t>(unix));
}

void fileAttributesText(std::ostream& s, uint32_t flags) {
  static const std::pair<uint32_t, const char*> kNames[] = {
      {0x1, N_("Read-only")},   {0x2, N_("Hidden")},        {0x4, N_("System")},
      {0x8, N_("Volume")},      {0x10, N_("DOS Directory")}, {0x20, N_("Archive")},
      {0x40, N_("Device")},     {0x80, N_("Normal")},        {0x100, N_("Temporary")},
      {0x200, N_("Sparse")},    {0x400, N_("Reparse Point")}, {0x800, N_("Compressed")},
      {0x1000, N_("Offline")},  {0x2000, N_("Not Content Indexed")}, {0x4000, N_("Encrypted")},
      {0x10000000, N_("Directory")}, {0x20000000, N_("View indexed")}};
  line(s, "Attributes");
  bool first = true;
  for (const auto& [bit, name] : kNames) {
    if (!(flags & bit)) continue;
    s << (first ? " " : ", ") << _(name);
    first = false;
  }
  // Every bit with no name in the table: 0xCFFF8000 is the complement of the named bits. Example:
  // flags 0x8021 print " Read-only, Archive, Left:\t32768".
  constexpr uint32_t kUnnamed = 0xCFFF8000;
  if (flags & kUnnamed) {
    s << ", ";
    line(s, "Left");
    s << (flags & kUnnamed);
  }
}

void attributeTypeText(std::ostream& s, uint32_t type) {
  line(s, "Type");
  s << attributeTypeName(type);
}

void byteListText(std::ostream& s, ConstArray bytes) {
  char text[8];
  for (uint32_t i = 0; i < bytes.size(); ++i) {
    // "0xFF" and its terminator fit in the 8-byte buffer.
    std::snprintf(text, sizeof text, "0x%02X", bytes.u8(i));
    s << (i ? ", " : "") << text;
  }
}

void indexHeaderText(std::ostream& s, ConstArray v, uint32_t indexedType) {
  field(s, "Index Entries Offset", v.u32(0));
  field(s, "Index Entries Size", v.u32(4));
  field(s, "Allocated Index Entries Size", v.u32(8));
  line(s, "Flags");
  s << unsigned(v.u8(12));
  if (v.u8(12)) s << " " << _("large index");
  s << "\n";
  // Entry offsets are relative to the index header. A size of 15 or less stops the walk; the entry
  // marked last is announced but its key is not printed.
  for (uint32_t p = v.u32(0);;) {
    const uint32_t len = v.u16(p + 8);
    s << "--- " << _("Entry Offset") << ": " << p << ", " << _("Size") << ": " << len << " ---\n";
    if (len <= kMinimalIndexEntry) {
      s << _("Error") << ": " << _("Entry Size") << "\n\n";
      return;
    }
    referenceText(s, v.u64(p));
    s << "\n";
    field(s, "Size", len);
    field(s, "Stream Size", v.u16(p + 10));
    const uint8_t flags = v.u8(p + 12);
    line(s, "Flags");
    s << unsigned(flags);
    if (flags & 1) {
      s << " " << _("node") << "\n";
      line(s, "Node VCN");
      // The sub-node VCN is read from the last 8 bytes of the entry.
      s << v.u64(p + len - kSubNodeVcnSize);
    }
    if (flags & 2) {
      s << " " << _("last") << "\n";
      return;
    }
    s << "\n";
    // Keys are printed only for indexes of FILE_NAME; their length comes from the 16-bit key
    // length at +10.
    if (indexedType == kAttrFileName) fileNameText(s, v.sub(p + 16, v.u16(p + 10)));
    p += len;
  }
}

void recordText(std::ostream& s, uint8_t* bytes, uint32_t length) {
  NtfsFileRecordParser parser(ConstArray(bytes, length));
  FileRecordHeader header;
  // A bad header is reported and the dump goes on, so damaged records can still be inspected.
  if (!parser.parseHeader(header)) s << _("Invalid NTFS File Record") << "\n";
  // Restores the fixup in place, so the caller's bytes stay changed after the dump.
  if (!applyFixup(Array(bytes, length), true)) s << _("Invalid Update Sequence") << "\n";
  ConstArray r(bytes, length);
  std::ostringstream attributes;
  bool overrun = false;
  try {
    line(s, "Magic");
    // The four magic bytes are converted from the OEM character set.
    s << "'" << oemToUtf8(bytes, 4) << "'\n";
    line(s, "Update Sequence Offset");
    s << r.u16(kUsaOffsetField) << ", ";
    line(s, "Size");
    s << r.u16(6) << "\n";
    field(s, "Log Sequence Number", r.u64(8));
    field(s, "Sequence Number", r.u16(16));
    field(s, "Reference Count", r.u16(18));
    field(s, "Attributes Offset", r.u16(20));
    const uint16_t flags = r.u16(22);
    line(s, "Flags");
    if (flags & 1) s << " " << _("In use");
    if (flags & 2) s << " " << _("Directory");
    // Flag bits other than in-use and directory are printed together as a number.
    if (flags & ~3u) {
      s << ", ";
      line(s, "Left");
      s << (flags & ~3u);
    }
    s << "\n";
    field(s, "Used Bytes", r.u32(24));
    field(s, "Allocated Bytes", r.u32(28));
    s << _("Base") << " ";
    referenceText(s, r.u64(32));
    s << "\n";
    field(s, "Next Attribute Instance", r.u16(40));
    // The fields at 42 and 44 exist only in the layout whose update sequence array starts at 48.
    if (r.u16(kUsaOffsetField) == kLaterFormatUsaOffset) {
      field(s, "Unknown 0x2A-0x2B", r.u16(42));
      field(s, "XP MFT Index", r.u32(44));
    }
    // The attributes go to their own stream so that text written before a range error is still
    // shown, indented, after the header lines.
    attributesText(attributes, r);
  } catch (const std::out_of_range&) {
    overrun = true;
  }
  if (!attributes.str().empty()) block(s, "Attributes", attributes.str());
  if (overrun) s << "\n" << _("Out Of Range") << "\n";
}

}  // namespace ntfs
