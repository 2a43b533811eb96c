#pragma once
// Small helpers shared by the tests: temporary folders, running the real
// tools that make fixtures, reading what the debug log collected.
#include <string>
#include <vector>
#include <cstdint>

namespace testutil {

// A fresh folder under the system temporary directory, removed with its content
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command line (fixture scripts and real tools only); returns its exit status.
int run(const std::string& command);
// Runs a command and returns what it printed on standard output.
std::string capture(const std::string& command, int* status = nullptr);

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// The text the in-memory debug log holds since the last call of clearLog().
std::string logText();
void clearLog();

// Path of a fixture script in tests/fixtures.
std::string fixture(const std::string& name);
// Path of a built program (tvx, ...) as the tests run it: its test build when it has one.
std::string program(const std::string& name);
// Path of the program a person runs, without the test seams.
std::string shippedProgram(const std::string& name);

}  // namespace testutil
