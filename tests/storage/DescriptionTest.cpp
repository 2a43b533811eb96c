/*
 * Tests the helpers that read description strings, which are pipe-separated key=value fields, and
 * the display label built from them. descriptionValue matches whole keys only, splits at the first
 * "=", and clears its output when the key is absent. descriptionNumber gives 0 for a missing or
 * non-numeric value. descriptionLabel combines name, size and type, with flags that add the id and
 * Pango-style markup.
 */
#include <gtest/gtest.h>

#include "main/Text.h"
#include "storage/Description.h"

namespace {

// One lookup: the description, the key asked for, and whether it should be found with what value.
struct ValueCase {
  const char* description;
  const char* key;
  bool found;
  const char* value;
};

TEST(DescriptionValue, MatchesWholeKeysOnly) {
  const char* driver = "id=driver1|type=range|components=/img/a|rangeOffset=512|rangeSize=1024|blockSize=0|size=1024|custom=";
  const ValueCase cases[] = {
      {driver, "id", true, "driver1"},
      {driver, "size", true, "1024"},   // not the tail of rangeSize or blockSize
      {driver, "Offset", false, ""},    // not the tail of rangeOffset
      {driver, "rangeOffset", true, "512"},
      {driver, "custom", true, ""},     // present with an empty value
      {driver, "comment", false, ""},
      {"type=drive|id=/dev/sda", "id", true, "/dev/sda"},  // last field
      {"typed|type=file", "type", true, "file"},         // "type" not followed by "="
      {"name=a=b|id=x", "name", true, "a=b"},
      {"", "id", false, ""},
  };
  for (const ValueCase& c : cases) {
    // Starting from "stale" shows that a miss empties the output instead of leaving it as it was.
    std::string value = "stale";
    EXPECT_EQ(descriptionValue(c.description, c.key, value), c.found) << c.description << " / " << c.key;
    EXPECT_EQ(value, c.value) << c.description << " / " << c.key;
  }
  EXPECT_EQ(descriptionNumber(driver, "rangeOffset"), 512u);
  // A value that is not a number reads as 0, the same as an absent key.
  EXPECT_EQ(descriptionNumber("rangeSize=abc", "rangeSize"), 0u);
  EXPECT_EQ(descriptionNumber("x=1", "rangeSize"), 0u);
}

struct LabelCase {
  std::string description;
  unsigned flags;
  std::string expected;
};

TEST(DescriptionLabel, ComposesMainTextSizeTypeAndId) {
  // The expected size text comes from formatSize itself, so these cases do not depend on how sizes
  // are worded.
  const std::string gb = formatSize(500107862016ULL);
  const std::string disk = "type=drive|id=/dev/sda|size=500107862016|model=WDC WD5000|serial=123-01A0";
  const std::string bare = "type=drive|id=/dev/sdb|size=500107862016";
  // Flag 2 appends the id in parentheses. Flag 1 puts size and type in blue bold markup, escapes
  // "&" as "&amp;", and with flag 2 puts the id in italics. Model and serial are joined by "-",
  // and "Unknown" replaces a missing model. Types without a name start with a space.
  const LabelCase cases[] = {
      {disk, 0, "WDC WD5000-123-01A0 " + gb + " Drive"},
      {disk, 2, "WDC WD5000-123-01A0 " + gb + " Drive (/dev/sda)"},
      {disk, 1 | 2,
       "WDC WD5000-123-01A0 <span foreground=\"blue\"><b>" + gb + " Drive</b></span> <i>(/dev/sda)</i>"},
      {bare, 0, "Unknown " + gb + " Drive"},
      {"type=directory|id=/mnt/data|name=Logical Drive /mnt/data", 2, "Logical Drive /mnt/data Directory"},
      {"type=file|size=1024|id=/img/a b.img|name=a b.img", 2, "a b.img " + formatSize(1024) + " File"},
      {"type=file|size=1024|id=/x/a&b.img|name=a&b.img", 1, "a&amp;b.img <span foreground=\"blue\"><b>" +
                                                               formatSize(1024) + " File</b></span>"},
      {"type=partition|id=/dev/sda1|size=1024|drive letters=sda1", 2,
       " " + formatSize(1024) + " Partition (/dev/sda1)"},
      {"id=driver1|type=raid5|components=a,b,c|size=1024|custom=", 2,
       " " + formatSize(1024) + " RAID5 Driver (driver1)"},
      {"type=share|id=s|name=docs|comment=team", 2, "docs (team) Share (s)"},
      {"type=network|id=n", 2, " Network"},
      {"type=tape|id=t|size=10", 2, " Unknown (t)"},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(descriptionLabel(c.description, c.flags), c.expected) << c.description;
}

}  // namespace
