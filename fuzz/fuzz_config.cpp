// The key: value line parser over arbitrary bytes; the first byte picks the
// comment character so that every character gets its turn at that role.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size == 0) return 0;
  const char commentChar = static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  Config store;
  store.set("Program Path", "/opt/tvx");
  parseConfigText(store, text, commentChar);
  // Every stored pair must be one the syntax can produce: no line break, no
  // comment character, no blank or tab at either end of the value.
  for (const auto& [key, value] : store.values()) {
    if (key == "Program Path") continue;
    for (char c : key + value) {
      if (c == '\n' || c == '\r' || c == commentChar) __builtin_trap();
    }
    if (!value.empty() && (value.back() == ' ' || value.back() == '\t')) __builtin_trap();
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t')) __builtin_trap();
  }
  if (store.getString("Program Path") != "/opt/tvx") __builtin_trap();

  std::vector<Config> records;
  parseRecordsText(records, text, "Type", commentChar);
  for (size_t i = 1; i < records.size(); ++i) {
    if (!records[i].contains("Type")) __builtin_trap();
  }
  return 0;
}
