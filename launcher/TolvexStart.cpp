// "Tolvex Start": what a desktop menu or a file manager starts. It starts the
// program whose path is its own without the " Start" at the end, and ends at
// once. No window, no options, no messages: the exit status is all it says.
// It uses nothing but the C library.
#include <spawn.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

constexpr char kSuffix[] = " Start";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;
constexpr int kStarted = 0;
constexpr int kFailed = 255;

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 0 || argv[0] == nullptr) return kFailed;
  // The name as the caller gave it; where the launcher file really lies is not asked.
  const char* self = argv[0];
  const size_t length = std::strlen(self);
  if (length < kSuffixLength || std::memcmp(self + length - kSuffixLength, kSuffix, kSuffixLength) != 0) {
    return kFailed;
  }
  char* program = strndup(self, length - kSuffixLength);
  if (program == nullptr) return kFailed;
  // The program gets no arguments of the launcher's, only its environment
  // and working folder.
  char* arguments[] = {program, nullptr};
  pid_t pid = 0;
  // A name without "/" means the launcher itself was found through PATH, so
  // the program beside it is looked up the same way, never in the working folder.
  const int error = std::strchr(program, '/') != nullptr
                        ? posix_spawn(&pid, program, nullptr, nullptr, arguments, environ)
                        : posix_spawnp(&pid, program, nullptr, nullptr, arguments, environ);
  std::free(program);
  return error == 0 ? kStarted : kFailed;
}
