#pragma once
// Formats that are ZIP archives underneath (office documents, e-books, Java
// and Android programs) tell themselves apart by the entries they hold, and
// some keep a title in one XML entry. The ZIP walk feeds each entry here and
// asks at the end which type the archive is and which entry holds its title.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cbr {

// Where one entry's data lies in the archive and how it is stored.
struct ZipEntryData {
  uint64_t start = 0;
  uint64_t length = 0;  // up to the next record; for streamed entries that includes the descriptor
  uint16_t method = 0;  // 0 stored, 8 deflated
  bool encrypted = false;
  bool found = false;
};

class ZipPackage {
 public:
  // Entries in the order of their local headers.
  void add(std::string_view name, const ZipEntryData& data);

  // The first entry when it is a stored "mimetype", which the open document
  // and e-book packages put first so that its text sits at a fixed place.
  const ZipEntryData& mimetypeEntry() const { return mimetype_; }
  // "zip" when the entries do not say more; mimetype: the text of
  // mimetypeEntry(), "" without one.
  std::string type(const std::string& mimetype) const;
  // The entry that holds the title of an archive of that type; found is false
  // for types that keep none.
  const ZipEntryData& titleEntry(const std::string& type) const;

 private:
  bool first_ = true;
  ZipEntryData mimetype_;
  bool contentTypes_ = false;
  bool word_ = false, sheets_ = false, slides_ = false;
  bool wordMacros_ = false, sheetMacros_ = false, slideMacros_ = false;
  bool javaManifest_ = false, androidManifest_ = false, dex_ = false;
  ZipEntryData core_, meta_, opf_;
  ZipEntryData none_;
};

// The text of the first <dc:title> element of an XML document: entities
// decoded, runs of white space made one blank, trimmed, at most maxBytes bytes
// of valid UTF-8; "" when there is none or it is not closed.
std::string dcTitle(std::string_view xml, size_t maxBytes);

// Inflates a raw deflate stream; false unless the stream ends within the
// input and its output fits in limit bytes.
bool inflateWhole(const uint8_t* data, size_t length, size_t limit, std::string& out);

}  // namespace cbr
