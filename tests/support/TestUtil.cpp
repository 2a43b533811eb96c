/*
 * Implements the shared test helpers over GLib and the C library. TempDir makes a unique folder
 * and deletes it recursively on destruction. run and capture execute shell commands and reduce the
 * wait status to an exit code. The remaining helpers read and write whole files, expose the
 * in-memory debug log, and build paths from directory macros fixed at build time.
 */
#include "TestUtil.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "main/DebugLog.h"

namespace testutil {

namespace {
// Depth first, so every folder is empty by the time g_rmdir reaches it; a symlink to a directory
// is removed as a link and not followed, so nothing outside the tree is touched; failures are
// ignored.
void removeTree(const std::string& path) {
  GDir* dir = g_dir_open(path.c_str(), 0, nullptr);
  if (dir) {
    while (const char* name = g_dir_read_name(dir)) {
      std::string child = path + "/" + name;
      if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) &&
          !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        removeTree(child);
      } else {
        g_remove(child.c_str());
      }
    }
    g_dir_close(dir);
  }
  g_rmdir(path.c_str());
}
}  // namespace

TempDir::TempDir() {
  GError* error = nullptr;
  // GLib replaces XXXXXX with unique characters; on failure the GLib message is thrown and the
  // error is freed first.
  char* made = g_dir_make_tmp("tolvex-test-XXXXXX", &error);
  if (!made) {
    std::string text = error ? error->message : "g_dir_make_tmp";
    g_clear_error(&error);
    throw std::runtime_error(text);
  }
  path_ = made;
  g_free(made);
}

TempDir::~TempDir() { removeTree(path_); }

int run(const std::string& command) {
  int status = std::system(command.c_str());
  if (status == -1) return -1;
  // -1 when the shell could not be started, 128 when the command did not exit normally (e.g.
  // killed by a signal), otherwise its exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string capture(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // When popen fails the result is an empty string and status -1, so callers can tell this apart
  // from a command that printed nothing.
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = pclose(pipe);
  // The same mapping as run, applied only after all output has been read.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
  return out;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc replaces any old content, so a shorter write leaves no old bytes behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string logText() { return debugLogMemoryText(); }
void clearLog() { debugLogMemoryClear(); }

std::string fixture(const std::string& name) { return std::string(TOLVEX_FIXTURES_DIR) + "/" + name; }
std::string program(const std::string& name) {
  // tvx and Tolvex have test builds, with the seams that fake faults; the other programs have none.
  if (name == "tvx" || name == "Tolvex") return std::string(TOLVEX_TEST_PROGRAMS_DIR) + "/" + name;
  return shippedProgram(name);
}
std::string shippedProgram(const std::string& name) { return std::string(TOLVEX_BIN_DIR) + "/" + name; }

}  // namespace testutil
