#pragma once
// A FAT image laid out on RAID0 member files by the fixture scripts, and the
// --driver line that puts it back together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace clitest {

struct StripedImage {
  static constexpr uint64_t kImageSize = 1179648;  // whole 4 KiB stripes over 3 members

  explicit StripedImage(const testutil::TempDir& dir) : image(dir.file("fat.img")), prefix(dir.file("member-")) {
    made = testutil::run(testutil::fixture("make_fat_image.sh") + " '" + image + "' " +
                         std::to_string(kImageSize)) == 0 &&
           testutil::run(testutil::fixture("make_members.sh") + " raid0 4096 3 '" + image + "' '" + prefix + "'") ==
               0;
    bytes = testutil::readFile(image);
  }
  std::string member(int index) const { return prefix + std::to_string(index); }
  std::string components() const { return member(0) + ", " + member(1) + ", " + member(2); }
  std::string driverLine(const std::string& id) const {
    return "id=" + id + "|type=raid0|components=" + components() + "|blockSize=4096";
  }

  std::string image;
  std::string prefix;
  bool made = false;
  std::vector<uint8_t> bytes;
};

}  // namespace clitest
