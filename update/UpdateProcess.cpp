#include "update/UpdateProcess.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "main/DebugLog.h"
#include "update/UpdateDownload.h"

extern char** environ;

namespace {

constexpr int kPollSliceMs = 100;
// gpgv writes a few lines per signature; more is not gpgv talking.
constexpr size_t kStatusLimit = 64 * 1024;
// The descriptor the installer finds its own program on.
constexpr int kInstallerFd = 3;
// Descriptors at or above this never collide with the ones a child gets.
constexpr int kHighFd = 10;

// A copy of fd at kHighFd or above, so that dup2 in the child always makes
// a fresh descriptor without the close-on-exec flag.
UniqueFd highCopy(int fd) { return UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, kHighFd)); }

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

int waitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stops and reaps a child that is still running when the check is cancelled.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitExit(pid_);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  int wait() {
    const int code = waitExit(pid_);
    pid_ = -1;
    return code;
  }

 private:
  pid_t pid_;
};

// gpgv found through PATH, but only as an absolute path: a relative PATH entry
// would let the working folder choose the judge.
std::string gpgvPath() {
  gchar* found = g_find_program_in_path("gpgv");
  std::string path = found ? found : "";
  g_free(found);
  return g_path_is_absolute(path.c_str()) ? path : std::string();
}

}  // namespace

bool verifySignature(UsesInterfaceCallback& progress, int contentFd, const std::string& signaturePath,
                     const std::string& keyring, const std::string& homeFolder) {
  const std::string gpgv = gpgvPath();
  if (gpgv.empty()) {
    DebugLog() << "UpdateProcess(31)\n";
    return false;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  UniqueFd statusRead(pipeFds[0]);
  UniqueFd statusWrite(pipeFds[1]);
  UniqueFd content = highCopy(contentFd);
  UniqueFd statusTarget = highCopy(statusWrite.get());
  statusWrite.reset();
  if (!content.valid() || !statusTarget.valid() || lseek(content.get(), 0, SEEK_SET) != 0) return false;

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), content.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), statusTarget.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  // The data comes on standard input, so gpgv never opens the download by name.
  std::vector<std::string> args = {gpgv, "--homedir", homeFolder, "--keyring", keyring, "--status-fd", "1",
                                   "--", signaturePath, "-"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, gpgv.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
    DebugLog() << "UpdateProcess(32): " << gpgv << "\n";
    return false;
  }
  ChildGuard child(pid);
  statusTarget.reset();
  content.reset();

  std::string status;
  char buffer[4096];
  for (;;) {
    pollfd entry{statusRead.get(), POLLIN, 0};
    const int ready = poll(&entry, 1, kPollSliceMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) {
      const ssize_t n = read(statusRead.get(), buffer, sizeof buffer);
      if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
      if (n == 0) break;
      if (n > 0 && status.size() < kStatusLimit) status.append(buffer, static_cast<size_t>(n));
    }
    progress.check();
  }
  const int code = child.wait();
  // Exit status 0 is gpgv's verdict; the VALIDSIG line makes sure a signature
  // was actually checked rather than nothing found to object to.
  const bool valid = code == 0 && ("\n" + status).find("\n[GNUPG:] VALIDSIG ") != std::string::npos;
  if (!valid) DebugLog() << "UpdateProcess(33): " << code << "\n";
  return valid;
}

bool startInstaller(int sealedFd, const std::string& name) {
  UniqueFd program = highCopy(sealedFd);
  if (!program.valid()) return false;
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), program.get(), kInstallerFd);
  posix_spawn_file_actions_addclosefrom_np(actions.get(), kInstallerFd + 1);
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setsigdefault(attributes.get(), &all);
  // Its own session: the installer outlives this program, which ends now.
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The child runs what its descriptor holds, the sealed copy; a script's
  // interpreter opens the same path and so reads the same bytes.
  const std::string path = "/proc/self/fd/" + std::to_string(kInstallerFd);
  std::string firstArgument = name;
  char* argv[] = {firstArgument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv, environ);
  if (error != 0) {
    DebugLog() << "UpdateProcess(34): " << error << "\n";
    return false;
  }
  return true;
}
