#include <gtest/gtest.h>

#include "main/DebugLog.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests read the in-memory log to check the lines the engine writes.
  selectDebugSink(nullptr);
  return RUN_ALL_TESTS();
}
