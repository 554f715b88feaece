// Finding the backend in the bundle, its mode, and its start.

#include <signal.h>
#include <sys/wait.h>

#include <ostream>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "launcher/backend_executable.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;

struct FindCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. The folder
  // passed in does not exist yet: a layout creates what it needs, and NoBackendFolder relies on it
  // staying absent.
  void (*lay_out)(const fs::path& backend_dir);
  std::optional<std::string> found;  // relative to the resource directory
};

// gtest prints the parameter as its name, not as a dump of its bytes.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindBackend : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindBackend, TakesTheFirstRegularFile) {
  TempDir resources;
  GetParam().lay_out(resources.path() / "backend");
  const auto found = find_backend_executable(resources.path());
  if (GetParam().found) {
    ASSERT_TRUE(found);
    // The result is the path inside the bundle, not a resolved one: SymlinkToARegularFile expects
    // backend/brevok-backend although the file behind it is backend/real/server.
    EXPECT_EQ(*found, resources.path() / *GetParam().found);
  } else {
    EXPECT_FALSE(found);
  }
}

// The last argument names each test after its case, so the names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FindBackend,
    ::testing::Values(
        FindCase{"RegularFile", [](const fs::path& d) { write_file(d / "brevok-backend", "x"); },
                 "backend/brevok-backend"},
        FindCase{"SymlinkToARegularFile",
                 [](const fs::path& d) {
                   // This comes before the link because it also brings d into being, as the parent
                   // of real; create_symlink does not create missing folders.
                   write_file(d / "real" / "server", "x");
                   fs::create_symlink(d / "real" / "server", d / "brevok-backend");
                 },
                 "backend/brevok-backend"},
        FindCase{"FolderHoldingTheFile",
                 [](const fs::path& d) { write_file(d / "brevok-backend" / "brevok-backend", "x"); },
                 "backend/brevok-backend/brevok-backend"},
        FindCase{"Missing", [](const fs::path& d) { fs::create_directories(d); }, std::nullopt},
        FindCase{"NoBackendFolder", [](const fs::path&) {}, std::nullopt},
        FindCase{"BrokenSymlink",
                 [](const fs::path& d) {
                   fs::create_directories(d);
                   // Nothing ever creates gone, so the name exists as a link but following it
                   // finds no file.
                   fs::create_symlink(d / "gone", d / "brevok-backend");
                 },
                 std::nullopt},
        FindCase{"EmptyFolderOfTheName",
                 [](const fs::path& d) { fs::create_directories(d / "brevok-backend"); },
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackendMode, BecomesExactly0755) {
  TempDir dir;
  const fs::path file = dir.path() / "brevok-backend";
  // Starts with the set-user-ID bit and without execute bits. The mode has to be replaced, not
  // added to: 04600 combined with 0755 would give 04755.
  write_file(file, "x", 04600);
  set_backend_mode(file);
  EXPECT_EQ(file_mode(file), 0755u);
}

TEST(BackendMode, FollowsALinkToTheFile) {
  TempDir dir;
  const fs::path target = dir.path() / "server";
  write_file(target, "x", 0600);
  fs::create_symlink(target, dir.path() / "brevok-backend");
  set_backend_mode(dir.path() / "brevok-backend");
  EXPECT_EQ(file_mode(target), 0755u);
}

TEST(BackendMode, MissingFileIsIgnored) {
  TempDir dir;
  // An exception here would fail the test, so the call has to swallow the error as well as create
  // nothing.
  set_backend_mode(dir.path() / "absent");
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

// Runs the stand-in (which logs and ends at once) from a scratch folder and returns its log.
std::string spawn_and_log(const fs::path& executable, std::uint16_t port) {
  auto result = spawn_backend(executable, port);
  // This text holds none of the lines the callers search for, so their checks fail and print it as
  // the reason.
  if (!std::holds_alternative<ChildProcess>(result)) return "spawn failed";
  // A reference into result, which keeps the child's record, and the descriptors it closes on
  // destruction, alive until the log has been read.
  const ChildProcess& child = std::get<ChildProcess>(result);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return read_file(executable.parent_path() / "stand-in.log");
}

TEST(SpawnBackend, PassesExactlyThePathAndThePortInTheExecutablesFolder) {
  TempDir resources;
  const fs::path exe = resources.path() / "backend" / "brevok-backend";
  install_stand_in(exe, "exit_after_ms=0\n");
  // If the test already ran in the backend's folder, the cwd check below would pass even when the
  // start changed nothing.
  ASSERT_NE(fs::current_path(), exe.parent_path());

  const std::string log = spawn_and_log(exe, 49152);
  // The line feed right after the port makes the match exact: a further argument would stand
  // between them.
  EXPECT_NE(log.find("args: " + exe.string() + " 49152\n"), std::string::npos) << log;
  EXPECT_NE(log.find("cwd: " + exe.parent_path().string() + "\n"), std::string::npos) << log;
}

TEST(SpawnBackend, StartsUnderALinksPathInTheLinksFolder) {
  TempDir resources;
  const fs::path real = resources.path() / "elsewhere" / "server";
  install_stand_in(real, "");
  const fs::path link = resources.path() / "backend" / "brevok-backend";
  fs::create_directories(link.parent_path());
  fs::create_symlink(real, link);
  write_file(link.parent_path() / "stand-in.conf", "exit_after_ms=0\n");

  const std::string log = spawn_and_log(link, 1);
  EXPECT_NE(log.find("args: " + link.string() + " 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("cwd: " + link.parent_path().string() + "\n"), std::string::npos) << log;
}

TEST(SpawnBackend, ChildGetsOnlyTheStandardStreamsAndDefaultSignals) {
  TempDir resources;
  const fs::path exe = resources.path() / "backend" / "brevok-backend";
  install_stand_in(exe, "exit_after_ms=0\n");

  // A shell that ignores SIGPIPE, blocks a signal and holds an inheritable descriptor.
  struct sigaction ignore {}, previous {};
  // Ignored signals and the blocked mask both survive an exec, so the child would inherit them
  // unless the start resets them.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  // dup leaves close-on-exec off, so this descriptor would reach the backend if the start did not
  // keep it back.
  const int leaked = ::dup(STDERR_FILENO);

  // The descriptor, mask and handler are put back right after this, before any check: a failed
  // ASSERT leaves the test at once and would pass the changes on to later tests.
  const std::string log = spawn_and_log(exe, 2);

  ::close(leaked);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);

  // Whatever standard streams the test runner gave us, and nothing above them.
  const auto at = log.find("fds: ");
  ASSERT_NE(at, std::string::npos) << log;
  // Cuts out what follows the five characters of the label up to the line's end: for "fds: 0 1 2"
  // the line feed is at + 10, so 10 - 5 = 5 characters remain, "0 1 2".
  std::istringstream fds(log.substr(at + 5, log.find('\n', at) - at - 5));
  for (int fd; fds >> fd;) EXPECT_LE(fd, STDERR_FILENO) << log;
  EXPECT_NE(log.find("sigpipe: default\n"), std::string::npos) << log;
  EXPECT_NE(log.find("blocked: none\n"), std::string::npos) << log;
}

struct SpawnFailureCase {
  const char* name;
  const char* content;  // nullptr: no file at all
  mode_t mode;
  const char* message;
};

// gtest prints the parameter as its name, not as a dump of its bytes.
void PrintTo(const SpawnFailureCase& c, std::ostream* os) { *os << c.name; }

class SpawnFailure : public ::testing::TestWithParam<SpawnFailureCase> {};

// The tests pin LC_ALL=C.UTF-8, so the system texts are the English ones.
TEST_P(SpawnFailure, ReportsTheSystemsErrorAtOnce) {
  TempDir dir;
  const fs::path exe = dir.path() / "brevok-backend";
  if (GetParam().content) write_file(exe, GetParam().content, GetParam().mode);
  auto result = spawn_backend(exe, 49152);
  // The failed exec has to come back from the call itself, not as a child that starts and ends
  // right away.
  ASSERT_TRUE(std::holds_alternative<SpawnError>(result));
  EXPECT_EQ(spawn_failure_message(std::get<SpawnError>(result)), GetParam().message);
}

// NotAProgram has execute bits but no format the kernel knows. A start through a shell or execvp
// would run such a file as a shell script instead of reporting error 8.
INSTANTIATE_TEST_SUITE_P(
    Failures, SpawnFailure,
    ::testing::Values(
        // Even root cannot run a file without any execute bit.
        SpawnFailureCase{"NoExecuteBit", "#!/bin/sh\nexit 0\n", 0644,
                         "後端啟動失敗：Permission denied (os error 13)"},
        SpawnFailureCase{"NotAProgram", "plain text, no interpreter line\n", 0755,
                         "後端啟動失敗：Exec format error (os error 8)"},
        SpawnFailureCase{"Missing", nullptr, 0,
                         "後端啟動失敗：No such file or directory (os error 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarmo
