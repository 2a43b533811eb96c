/*
 * Copies the launcher under various file names into a temporary program folder, beside a stub
 * shell program and a decoy in another folder. It spawns the launcher with a chosen argv, PATH and
 * working folder, then reads the marker files the started stub writes. The cases show it starts
 * the file named like itself minus " Start", from its own folder, and exits with 255 otherwise. A
 * second test checks the icon PNG headers and that the launcher's only dynamic dependency is the C
 * library.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestUtil.h"

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Runs the launcher file at path with exactly the given argument vector
// (argv[0] as a shell or a desktop would set it), environment and working
// folder; returns its exit status.
int runLauncher(const std::string& path, Strings args, Strings environment, const std::string& folder) {
  // posix_spawn needs argv and envp as char* arrays ending in a null pointer. The pointers come
  // from args and environment, which live until this function returns.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes to folder before exec, so the launcher sees folder as its working folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // The file is given by path with no PATH search, so argv[0] can differ from it; that is how the
  // relative and bare-name forms are staged.
  const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A spawn failure gives -1, as does a child ended by a signal, and no case expects -1.
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeProgram(const std::string& path, const std::string& script) {
  testutil::writeText(path, script);
  chmod(path.c_str(), 0755);
}

std::string readText(const std::string& path) {
  const std::vector<uint8_t> bytes = testutil::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// What the started program wrote: who it is, how many arguments it got and its
// working folder. Empty when nothing ran within the patience.
std::string waitForMarker(const std::string& path, std::chrono::milliseconds patience) {
  // The stub writes to .tmp and renames it, so once the marker exists it is complete, and checking
  // existence is enough. The loop checks every 10 ms.
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline && !std::filesystem::exists(path)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return readText(path);
}

// Each case uses fresh folders: app holds the launcher under c.file and the real stub, elsewhere
// holds the decoy and is the default working folder, and work holds the markers.
TEST(Launcher, StartsTheProgramBesideItOnlyForItsOwnName) {
  enum class Form { Absolute, RelativeFromItsFolder, BareThroughPath, NoArguments };
  struct Case {
    const char* name;
    std::string file;  // the launcher's file name in the program folder
    Form form;
    int exitCode;
    const char* ran;  // "app", "decoy" or "" for nothing
  };
  const std::vector<Case> cases = {
      {"absolute path", "Tolvex Start", Form::Absolute, 0, "app"},
      {"relative path from its folder", "Tolvex Start", Form::RelativeFromItsFolder, 0, "app"},
      {"bare name found through PATH", "Tolvex Start", Form::BareThroughPath, 0, "app"},
      {"suffix in other case", "Tolvex start", Form::Absolute, 255, ""},
      {"suffix in capitals", "Tolvex START", Form::Absolute, 255, ""},
      {"no blank before the suffix", "TolvexStart", Form::Absolute, 255, ""},
      {"suffix not at the end", "Tolvex Start.exe", Form::Absolute, 255, ""},
      {"nothing beside it of that name", "Other Start", Form::Absolute, 255, ""},
      {"only the suffix", " Start", Form::Absolute, 255, ""},
      {"no arguments at all", "Tolvex Start", Form::NoArguments, 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir app;
    testutil::TempDir elsewhere;
    testutil::TempDir work;
    const std::string marker = work.file("marker");
    const std::string launcher = app.file(c.file);
    std::filesystem::copy_file(testutil::program("Tolvex Start"), launcher);
    chmod(launcher.c_str(), 0755);
    // Records the argument count and the working folder, via a temporary file and mv, so a reader
    // never sees half of it.
    const std::string record = "{ echo \"$#\"; pwd; } > \"$TOLVEX_MARK.tmp\"; mv \"$TOLVEX_MARK.tmp\" \"$TOLVEX_MARK\"\n";
    // The .who file is written before the marker, so it is complete by the time waitForMarker
    // returns.
    writeProgram(app.file("Tolvex"), "#!/bin/sh\necho app > \"$TOLVEX_MARK.who\"\n" + record);
    // A program of the same name in the working folder must never be the one started.
    writeProgram(elsewhere.file("Tolvex"), "#!/bin/sh\necho decoy > \"$TOLVEX_MARK.who\"\n" + record);

    Strings args = {launcher, "--extra", "an argument"};
    std::string folder = elsewhere.path();
    std::string path = "/usr/bin:/bin";
    switch (c.form) {
      case Form::Absolute:
        break;
      case Form::RelativeFromItsFolder:
        args[0] = "./" + c.file;
        folder = app.path();
        break;
      case Form::BareThroughPath:
        args[0] = c.file;
        // The app folder goes first on PATH, so the bare name resolves there.
        path = app.path() + ":" + path;
        break;
      case Form::NoArguments:
        // An empty argv gives the launcher no name of its own to work from.
        args.clear();
        break;
    }
    // The environment holds only PATH and TOLVEX_MARK, which the stubs need to find their tools
    // and where to write.
    const int exitCode = runLauncher(launcher, args, {"PATH=" + path, "TOLVEX_MARK=" + marker}, folder);
    EXPECT_EQ(exitCode, c.exitCode);
    if (*c.ran) {
      // The program got none of the launcher's arguments and kept its working folder.
      EXPECT_EQ(waitForMarker(marker, std::chrono::seconds(5)), "0\n" + folder + "\n");
      EXPECT_EQ(readText(marker + ".who"), std::string(c.ran) + "\n");
    } else {
      // The short wait confirms that nothing ran at all, not only that the exit code was 255.
      EXPECT_EQ(waitForMarker(marker, std::chrono::milliseconds(300)), "");
    }
  }
}

// Width, height, bit depth and colour type from a PNG's header chunk.
struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  // The defaults 0 and -1 match no expected size or colour type, so a file that fails the checks
  // fails the test.
  int colourType = -1;
};

// A PNG starts with an 8-byte signature, then the first chunk's 4-byte length and its type "IHDR"
// at bytes 12 to 15. The IHDR data follows: width at 16, height at 20, depth at 24, colour type at
// 25. 33 bytes cover that chunk through its 4-byte CRC.
PngHeader readPngHeader(const std::vector<uint8_t>& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  PngHeader header;
  if (bytes.size() < 33 || !std::equal(kSignature, kSignature + 8, bytes.begin()) ||
      std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR") {
    return header;
  }
  // Joins four bytes most significant first: 00 00 00 80 gives 128.
  auto big32 = [&](size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  header.width = big32(16);
  header.height = big32(20);
  header.depth = bytes[24];
  header.colourType = bytes[25];
  return header;
}

TEST(Launcher, ShipsItsIconsAndNeedsOnlyTheCLibrary) {
  const std::string theme = std::string(TOLVEX_BIN_DIR) + "/lib/icons/hicolor";
  for (uint32_t size : {128u, 48u, 32u, 16u}) {
    SCOPED_TRACE(size);
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const PngHeader header = readPngHeader(testutil::readFile(theme + "/" + name + "/apps/tolvex.png"));
    EXPECT_EQ(header.width, size);
    EXPECT_EQ(header.height, size);
    // 32 bits a pixel: 8-bit red, green, blue and alpha.
    EXPECT_EQ(header.depth, 8);
    EXPECT_EQ(header.colourType, 6);
  }
  EXPECT_TRUE(std::filesystem::exists(theme + "/scalable/apps/tolvex.svg"));

  int status = -1;
  // readelf -d lists the dynamic section and grep keeps its NEEDED lines. Status 0 means at least
  // one was found.
  const std::string needed =
      testutil::capture("readelf -d '" + testutil::program("Tolvex Start") + "' | grep '(NEEDED)'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(needed.find("[libc.so.6]"), std::string::npos) << needed;
  // The first newline being the last character means exactly one NEEDED line, the one naming libc.
  EXPECT_EQ(needed.find('\n'), needed.size() - 1) << needed;
}

}  // namespace
