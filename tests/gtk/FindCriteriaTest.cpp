// Find File: what its fields store, and the walk that finds file after file.
#include <gtest/gtest.h>

#include "gtk/browser/FindCriteria.h"
#include "tree/FakeMap.h"
#include "tree/MapIterator.h"

namespace {

using faketree::Dir;
using faketree::FakeMap;
using gtk::FindCriteria;
using tree::ElemRef;

// Every date in this file is read in ISO form, such as 2011-03-07 10:20:30.
constexpr DateStyle kIso = DateStyle::ISO;

TEST(FindInput, FieldsBecomeCriteriaOrAreRefused) {
  // The timezone is set to UTC so the expected seconds do not depend on the machine. 2011-03-07
  // 00:00:00 is 1299456000, 10:20:30 adds 37230, and a whole day adds 86400.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    const char* text;
    bool range;
    const char* from;
    const char* to;
    bool accepted;
    int field;
    const char* message;  // part of the refusal
    uint32_t wantFrom;
    uint32_t wantTo;
  };
  const FindCriteria defaults;
  // In the last case both dates read, but from falls after to. Even with the range off, both then
  // stay at their old values.
  const Case cases[] = {
      {".doc", true, "2011-03-07 00:00:00", "2011-03-08 00:00:00", true, 0, "", 1299456000, 1299542400},
      {"x", true, "2011-03-07 10:20:30", "2011-03-07 10:20:30", true, 0, "", 1299493230, 1299493230},
      {"", false, "", "", false, gtk::kFindText, "Type all or part", 0, 0},
      // The date alone is not enough: the time of day belongs to it.
      {"x", true, "2011-03-07", "2011-03-08 00:00:00", false, gtk::kFindFrom, "is not a date and time", 0, 0},
      {"x", true, "2011-03-07 00:00:00", "2011-13-01 00:00:00", false, gtk::kFindTo, "is not a date", 0, 0},
      {"x", true, "1969-12-31 23:00:00", "2011-03-08 00:00:00", false, gtk::kFindFrom, "between 1970 and 2106", 0, 0},
      {"x", true, "2011-03-08 00:00:00", "2011-03-07 00:00:00", false, gtk::kFindTo, "ends before it starts", 0, 0},
      // Without the range the dates are not checked; what does not read keeps the old value.
      {"x", false, "garbage", "2011-03-08 00:00:00", true, 0, "", defaults.from, 1299542400},
      {"x", false, "2015-01-01 00:00:00", "2011-03-08 00:00:00", true, 0, "", defaults.from, defaults.to},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.from + " " + c.to);
    FindCriteria criteria;
    gtk::FindInputError error;
    // readFindInput writes into criteria only when it accepts. On a refusal, error names the field
    // and the message, and criteria is left as it was.
    const bool accepted = gtk::readFindInput(c.text, c.range, c.from, c.to, criteria, error, kIso);
    EXPECT_EQ(accepted, c.accepted);
    if (!accepted) {
      EXPECT_EQ(error.field, c.field);
      EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
      EXPECT_EQ(criteria.text, defaults.text);  // nothing changed
      EXPECT_EQ(criteria.from, defaults.from);
      continue;
    }
    EXPECT_EQ(criteria.text, c.text);  // as typed, blanks and all
    EXPECT_EQ(criteria.dateRange, c.range);
    EXPECT_EQ(criteria.from, c.wantFrom);
    EXPECT_EQ(criteria.to, c.wantTo);
  }
}

// root: a.txt, Docs{report.doc, Sub{REP.TXT, deep.txt}}, b.docx, rep{} (a folder)
std::unique_ptr<FakeMap> findMap() {
  constexpr uint64_t kRoot = 100;
  // Each folder key maps to its parent and its entries. An entry flagged true is a folder whose
  // key is also a node here. The root's parent is tree::KEY_TOP.
  std::map<uint64_t, Dir> dirs{
      {kRoot, {tree::KEY_TOP, {{1, "a.txt"}, {2, "Docs", true}, {4, "b.docx"}, {5, "rep", true}}}},
      {2, {kRoot, {{3, "report.doc"}, {6, "Sub", true}}}},
      {5, {kRoot, {}}},
      {6, {2, {{7, "deep.txt"}, {8, "REP.TXT"}}}},
  };
  auto map = std::make_unique<FakeMap>(kRoot, dirs);
  map->buildLinks();
  return map;
}

std::vector<std::string> allFound(tree::Map& map, const FindCriteria& criteria) {
  std::vector<std::string> names;
  ElemRef at;
  const ElemRef* start = nullptr;
  // A null start begins at the top of the map, and each hit becomes the start of the next search.
  // The cap of 20 ends the loop even if findNextFile never returned false.
  while (gtk::findNextFile(map, start, criteria, at) && names.size() < 20) {
    names.push_back(tree::createIterator(map, at, false, false)->name());
    start = &at;
  }
  return names;
}

TEST(FindWalk, FilesInPreOrderByNameAndDate) {
  auto map = findMap();
  FindCriteria criteria;
  criteria.text = "rep";
  // Folders come first in a node; the walk goes into each before its siblings.
  EXPECT_EQ(allFound(*map, criteria), (std::vector<std::string>{"REP.TXT", "report.doc"}));
  criteria.text = ".doc";
  // The text is matched as a part of the name, so ".doc" also finds b.docx.
  EXPECT_EQ(allFound(*map, criteria), (std::vector<std::string>{"report.doc", "b.docx"}));
  criteria.text = "*";
  EXPECT_EQ(allFound(*map, criteria),
            (std::vector<std::string>{"deep.txt", "REP.TXT", "report.doc", "a.txt", "b.docx"}));

  // The date range is inclusive at both ends.
  for (uint64_t key : {uint64_t(100), uint64_t(2), uint64_t(6)})
    for (tree::Elem& e : map->getNode(key)->Elems) e.Time = 5000;
  map->getNode(6)->Elems[0].Time = 4999;
  criteria.dateRange = true;
  criteria.from = 5000;
  criteria.to = 5000;
  EXPECT_EQ(allFound(*map, criteria), (std::vector<std::string>{"REP.TXT", "report.doc", "a.txt", "b.docx"}));
  criteria.to = 4999;
  criteria.from = 0;
  // A range from 0 to 4999 leaves out every entry at 5000, so only deep.txt remains.
  EXPECT_EQ(allFound(*map, criteria), (std::vector<std::string>{"deep.txt"}));
  criteria.text = "nothing";
  criteria.dateRange = false;
  EXPECT_EQ(allFound(*map, criteria), (std::vector<std::string>{}));
}

TEST(FindWalk, HiddenEntriesAreNotFound) {
  auto map = findMap();
  for (tree::Elem& e : map->getNode(2)->Elems)
    if (e.Name == "report.doc") e.set(tree::Elem::VISIBLE, false);
  FindCriteria criteria;
  criteria.text = "rep";
  EXPECT_EQ(allFound(*map, criteria), (std::vector<std::string>{"REP.TXT"}));
}

}  // namespace
