#include "launcher/backend_executable.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "launcher/messages.h"
#include "launcher/os_error.h"
#include "trellis/environment.h"

namespace quarmo {
namespace {

bool is_regular_file_followed(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// posix_spawn's attribute and file-action objects, released on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  bool have_attr = false, have_actions = false;

  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attr) posix_spawnattr_destroy(&attr);
  }

  int prepare(const std::filesystem::path& folder) {
    if (int rc = posix_spawnattr_init(&attr)) return rc;
    have_attr = true;
    if (int rc = posix_spawn_file_actions_init(&actions)) return rc;
    have_actions = true;

    // The shell may ignore or block SIGPIPE; the backend starts as a fresh program would.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    if (int rc = posix_spawnattr_setsigdefault(&attr, &defaults)) return rc;
    if (int rc = posix_spawnattr_setsigmask(&attr, &none)) return rc;
    if (int rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK))
      return rc;

    if (int rc = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str())) return rc;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Our own descriptors are close-on-exec; this also keeps out any the toolkit left open,
    // so the backend holds its three standard streams and nothing else of ours.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1)) return rc;
#endif
    return 0;
  }
};

}  // namespace

std::optional<std::filesystem::path> find_backend_executable(
    const std::filesystem::path& resource_dir) {
  const std::filesystem::path first =
      resource_dir / std::string(BACKEND_DIR_NAME) / std::string(BACKEND_EXE_NAME);
  if (is_regular_file_followed(first)) return first;
  const std::filesystem::path second = first / std::string(BACKEND_EXE_NAME);
  if (is_regular_file_followed(second)) return second;
  return std::nullopt;
}

void set_backend_mode(const std::filesystem::path& executable) {
  struct stat info;
  if (::stat(executable.c_str(), &info) != 0) return;
  while (::chmod(executable.c_str(), BACKEND_FILE_MODE) != 0 && errno == EINTR) {
  }
}

std::variant<ChildProcess, SpawnError> spawn_backend(const std::filesystem::path& executable,
                                                     std::uint16_t port) {
  SpawnSetup setup;
  if (int rc = setup.prepare(executable.parent_path())) return SpawnError{rc};

  std::string program = executable.string();
  std::string argument = std::to_string(port);
  char* argv[] = {program.data(), argument.data(), nullptr};

  // glibc reports a failed exec (ENOENT, EACCES, ENOEXEC...) as the return value.
  pid_t pid = -1;
  if (int rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv,
                           trellis::program_environment()))
    return SpawnError{rc};
  return ChildProcess(pid);
}

std::string spawn_failure_message(const SpawnError& error) {
  return std::string(MSG_BACKEND_SPAWN_FAILED) + describe_os_error(error.errnum);
}

}  // namespace quarmo
