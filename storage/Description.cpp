/*
 * Parses description lines made of key=value fields separated by '|', and builds display labels
 * from them. descriptionValue finds a field's text. descriptionNumber and descriptionNumberField
 * read that text as an unsigned decimal; the second tells absent, malformed and valid fields
 * apart. descriptionLabel joins a main text that depends on the type, then the size and type word,
 * then optionally the id, escaping each part for markup when asked.
 */
#include "storage/Description.h"

#include <glib.h>

#include <charconv>
#include <cstdint>

#include "main/Intl.h"
#include "main/Text.h"

bool descriptionValue(const std::string& description, const std::string& key, std::string& value) {
  value.clear();
  if (key.empty()) return false;
  size_t at = 0;
  // A hit counts only at a field start followed by '='; otherwise the search resumes one character
  // later. For key "id" in "uid=1|id=2", the hit at offset 1 is skipped and the value found is
  // "2".
  while ((at = description.find(key, at)) != std::string::npos) {
    size_t after = at + key.size();
    bool startsField = at == 0 || description[at - 1] == '|';
    if (startsField && after < description.size() && description[after] == '=') {
      size_t end = description.find('|', after + 1);
      // A value runs to the next bar or to the end. The first matching field wins, and an empty
      // value still returns true.
      value = description.substr(after + 1, end == std::string::npos ? std::string::npos : end - after - 1);
      return true;
    }
    ++at;
  }
  return false;
}

std::string descriptionValue(const std::string& description, const std::string& key) {
  std::string value;
  descriptionValue(description, key, value);
  return value;
}

uint64_t descriptionNumber(const std::string& description, const std::string& key) {
  std::string text = descriptionValue(description, key);
  uint64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  (void)end;
  // Any parse failure gives 0, and text after the digits is ignored: "12kb" gives 12.
  return error == std::errc() ? number : 0;
}

NumberField descriptionNumberField(const std::string& description, const std::string& key, uint64_t& value) {
  value = 0;
  const std::string text = descriptionValue(description, key);
  if (text.empty()) return NumberField::Absent;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Unlike descriptionNumber, trailing characters such as those in "12kb" make the field Invalid.
  // An empty value counts as Absent.
  if (error != std::errc() || stop != end) {
    value = 0;
    return NumberField::Invalid;
  }
  return NumberField::Valid;
}

namespace {

// One row per description type: its untranslated word, marked with N_ for later translation, and
// whether labels show the size and the id.
struct TypeInfo {
  const char* type;
  const char* word;
  bool showsSize;
  bool showsId;
};

// Type names, their words and which parts of the label they carry.
constexpr TypeInfo kTypes[] = {
    {"drive", N_("Drive"), true, true},
    {"floppy", N_("Floppy Drive"), true, true},
    {"partition", N_("Partition"), true, true},
    {"network", N_("Network"), false, false},
    {"workgroup", N_("Workgroup"), false, true},
    {"server", N_("Server"), false, true},
    {"share", N_("Share"), false, true},
    {"directory", N_("Directory"), false, false},
    {"file", N_("File"), true, false},
    {"range", N_("Range Driver"), true, true},
    {"jbod", N_("JBOD Driver"), true, true},
    {"raid0", N_("RAID0 Driver"), true, true},
    {"raid5", N_("RAID5 Driver"), true, true},
};
// An unknown type still shows its id but never a size.
const TypeInfo kUnknownType = {"", N_("Unknown"), false, true};

const TypeInfo& typeInfo(const std::string& type) {
  for (const TypeInfo& info : kTypes)
    if (type == info.type) return info;
  return kUnknownType;
}

std::string mainText(const std::string& description, const std::string& type, bool translate) {
  std::string value;
  if (type == "drive") {
    std::string text = descriptionValue(description, "model");
    // An untranslated label keeps the English word. The serial is joined with a hyphen, so model X
    // with serial 9 gives "X-9".
    if (text.empty()) text = translate ? _("Unknown") : "Unknown";
    std::string serial = descriptionValue(description, "serial");
    if (!serial.empty()) text += "-" + serial;
    return text;
  }
  if (type == "floppy" || type == "partition") return descriptionValue(description, "comment");
  if (type == "workgroup" || type == "server" || type == "share") {
    std::string text = descriptionValue(description, "name");
    std::string comment = descriptionValue(description, "comment");
    if (!comment.empty()) text += " (" + comment + ")";
    return text;
  }
  if (type == "directory" || type == "file") return descriptionValue(description, "name");
  // The network and driver types have no main text, leaving only the word and size.
  return std::string();
}

// Device models and file names may hold "<" or "&", which would break the markup.
std::string escaped(const std::string& text, bool markup) {
  if (!markup) return text;
  // glib allocates the escaped copy, and g_free releases it once it has been copied into a
  // std::string.
  char* escapedText = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(escapedText);
  g_free(escapedText);
  return result;
}

}  // namespace

std::string descriptionLabel(const std::string& description, const std::string& id, const std::string& type,
                             unsigned flags) {
  const bool markup = flags & kLabelMarkup;
  const bool translate = flags & kLabelTranslate;
  const TypeInfo& info = typeInfo(type);

  std::string sizeText;
  std::string sizeValue;
  // The size appears only when the type shows sizes and a size field exists. An unparsable size
  // reaches formatSize as 0.
  if (info.showsSize && descriptionValue(description, "size", sizeValue))
    sizeText = formatSize(descriptionNumber(description, "size"));
  std::string word = translate ? _(info.word) : info.word;
  // tail is the size followed by the type word; if either part is empty, the other stands alone.
  std::string tail = sizeText.empty() ? word : word.empty() ? sizeText : sizeText + " " + word;

  std::string label = escaped(mainText(description, type, translate), markup);
  // With an empty main text, as for a raid0 driver, the label starts with this space.
  if (!tail.empty()) {
    label += " ";
    label += markup ? "<span foreground=\"blue\"><b>" + escaped(tail, true) + "</b></span>" : tail;
  }
  // The id is added only when the caller asks for it and the type shows ids, so file, directory
  // and network labels never carry one.
  if ((flags & kLabelWithId) && info.showsId)
    label += markup ? " <i>(" + escaped(id, true) + ")</i>" : " (" + id + ")";
  return label;
}

// This form reads the id and type from the description itself.
std::string descriptionLabel(const std::string& description, unsigned flags) {
  return descriptionLabel(description, descriptionValue(description, "id"), descriptionValue(description, "type"),
                          flags);
}
