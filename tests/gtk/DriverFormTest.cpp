// The driver editor's fields: the id a new driver gets, what the form
// refuses before anything is opened, and the line OK builds.
#include <gtest/gtest.h>

#include "gtk/DriverForm.h"
#include "storage/VirtualDriver.h"
#include "support/TestUtil.h"

namespace {

using gtk::DriverForm;

TEST(DriverForm, NewIdsTakeTheFirstFreeNumber) {
  EXPECT_EQ(gtk::newDriverId({}), "driver1");
  EXPECT_EQ(gtk::newDriverId({"type=drive|id=driver1", "id=driver2|type=jbod", "id=driver4|type=raid0"}), "driver3");
  // "driver10" does not take the place of "driver1".
  EXPECT_EQ(gtk::newDriverId({"id=driver10|type=jbod"}), "driver1");
  std::vector<std::string> all;
  for (int i = 1; i <= 99; ++i) all.push_back("id=driver" + std::to_string(i) + "|type=jbod");
  EXPECT_EQ(gtk::newDriverId(all), "");
}

TEST(DriverForm, FormChecks) {
  const std::vector<std::string> drivers = {"id=driver1|type=jbod|components=a|custom=",
                                            "id=driver2|type=raid0|components=a|blockSize=512|custom="};
  auto form = [](std::string id, size_t type, std::string offset = "0", std::string size = "0",
                 std::string block = "0") {
    DriverForm f;
    f.id = std::move(id);
    f.typeIndex = type;
    f.components = "a, b";
    f.offset = std::move(offset);
    f.size = std::move(size);
    f.blockSize = std::move(block);
    return f;
  };
  struct Case {
    DriverForm form;
    const char* originalId;
    int field;
    const char* message;  // part of it; empty when the form passes
  };
  const Case cases[] = {
      {form("driver3", 3, "0", "0", "65536"), "", 0, ""},
      {form("", 0), "", gtk::kFieldId, "Type an ID"},
      {form("  ", 0), "", gtk::kFieldId, "Type an ID"},
      {form("a|b", 0), "", gtk::kFieldId, "cannot contain"},
      {form("a=b", 0), "", gtk::kFieldId, "cannot contain"},
      {form("a,b", 0), "", gtk::kFieldId, "cannot contain"},
      {form(" x", 0), "", gtk::kFieldId, "blank"},
      // A new driver may not take another's id; an edit may keep its own.
      {form("driver2", 1), "", gtk::kFieldId, "exists already"},
      {form("driver2", 2, "0", "0", "512"), "driver2", 0, ""},
      {form("driver1", 2, "0", "0", "512"), "driver2", gtk::kFieldId, "exists already"},
      // Only the fields of the chosen type are read.
      {form("r", 0, "-1", "5"), "", gtk::kFieldOffset, "Offset cannot be negative"},
      {form("r", 0, "0", "lots"), "", gtk::kFieldSize, "Size must be a whole number"},
      {form("r", 1, "-1", "lots", "-3"), "", 0, ""},
      {form("r", 3, "0", "0", "-512"), "", gtk::kFieldBlockSize, "Block Size cannot be negative"},
  };
  for (const Case& c : cases) {
    const gtk::DriverFormError error = gtk::checkDriverForm(c.form, drivers, c.originalId);
    SCOPED_TRACE(c.form.id + " " + c.message);
    if (*c.message == 0) {
      EXPECT_EQ(error.message, "");
      continue;
    }
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    EXPECT_EQ(error.field, c.field);
  }
}

TEST(DriverForm, DescriptionLineAndTheListAsItWillBe) {
  DriverForm raid;
  raid.id = "set";
  raid.typeIndex = 3;
  raid.components = "/m0, /m1, /m2";
  raid.blockSize = " 65536";
  raid.offset = "junk";
  const std::string line = gtk::driverDescription(raid);
  EXPECT_EQ(line, "id=set|type=raid5|components=/m0, /m1, /m2|rangeOffset=0|rangeSize=0|blockSize=65536");
  EXPECT_EQ(gtk::driverTypeIndex(line), 3u);
  EXPECT_EQ(gtk::driverTypeIndex("id=x"), 0u);

  const std::vector<std::string> drivers = {"id=a|type=jbod|components=x|custom=", "id=set|type=raid0|custom="};
  EXPECT_EQ(gtk::driversWith(drivers, line), (std::vector<std::string>{drivers[0], line}));
  const std::string renamed = "id=other|type=jbod|components=set";
  EXPECT_EQ(gtk::driversWith(drivers, renamed), (std::vector<std::string>{drivers[0], drivers[1], renamed}));
}

TEST(DriverForm, AnEditedDriverThatNamesItselfFailsItsBuild) {
  // Built from the list as it will be, the loop shows; built from the old
  // list, the old definition would have hidden it.
  testutil::TempDir dir;
  testutil::writeText(dir.file("m"), std::string(4096, 'x'));
  const std::vector<std::string> drivers = {"id=loop|type=jbod|components=" + dir.file("m") + "|custom="};
  const std::string edited = "id=loop|type=jbod|components=loop";
  EXPECT_NE(buildReader(drivers, edited, nullptr), nullptr);
  EXPECT_EQ(buildReader(gtk::driversWith(drivers, edited), edited, nullptr), nullptr);
}

}  // namespace
