/*
 * Exercises the claim that decides whether a start becomes the application's instance or hands
 * over to one already running. Each test gets a private directory in which claims for the same
 * application path meet: run makes the first claim and starts serving, and later claims in the
 * same process play the later starts. A served raise request ends up in the Running counter, which
 * the tests compare with the number of starts. Other tests talk to the socket directly, or let a
 * forked process hold the claim and die, to cover requests and leftovers that claim alone would
 * not produce.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "trellis/single_instance.h"

namespace {

namespace fs = std::filesystem;
using trellis::SingleInstance;
using Role = SingleInstance::Role;

// The two paths differ only in the folder above the bundle, so telling them apart takes more than
// the executable's or the bundle's name.
constexpr const char* kApp = "/opt/A/Quarmo.app/Contents/MacOS/quarmo-desktop";
constexpr const char* kOtherApp = "/opt/B/Quarmo.app/Contents/MacOS/quarmo-desktop";

std::set<int> open_descriptors() {
  std::set<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    fds.insert(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  // A running instance that counts the requests to come forward it has taken.
  struct Running {
    explicit Running(SingleInstance claimed) : instance(std::move(claimed)) {}
    SingleInstance instance;
    // Atomic because no test runs a loop for the instance: a claim made on the test's own thread
    // is answered while that thread waits, so the increment happens on another one.
    std::atomic<int> raised{0};
  };

  void SetUp() override {
    char pattern[] = "/tmp/trellis-instance-XXXXXX";  // made with mode 0700
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Running> run(const char* application) {
    auto running = std::make_unique<Running>(SingleInstance::claim(dir_, application));
    EXPECT_EQ(running->instance.role(), Role::First);
    EXPECT_EQ(running->instance.problem(), "");
    // The callback keeps a bare pointer to the counter. Running lives on the heap, so that address
    // stays the same when the unique_ptr is handed to the caller.
    running->instance.serve([counter = &running->raised] { ++*counter; });
    return running;
  }

  // The one socket in the directory.
  fs::path socket_path() {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.is_socket()) return entry.path();
    }
    ADD_FAILURE() << "no socket in " << dir_;
    return {};
  }

  // Sends `request` to the running instance as a later start would, ends the sending side and
  // returns whatever comes back before the instance closes the connection.
  std::string exchange(const std::string& request) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path();
    // The struct was zeroed above, which leaves a null after the copied path.
    std::memcpy(address.sun_path, path.data(), path.size());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Without MSG_NOSIGNAL, an instance that had already closed the connection would end the whole
    // test program with SIGPIPE.
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    ::shutdown(fd, SHUT_WR);
    // An instance that neither answers nor closes makes recv fail after ten seconds instead of
    // hanging the test.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char buffer[64];
    // Ends on 0, when the instance has closed the connection, and on -1, an error or the time
    // limit. The answer may arrive in several pieces.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    ::close(fd);
    return answer;
  }

  fs::path dir_;
};

TEST_F(SingleInstanceTest, ALaterStartOfTheSameApplicationBringsTheRunningOneForward) {
  auto first = run(kApp);
  for (int start = 1; start <= 2; ++start) {
    const auto later = SingleInstance::claim(dir_, kApp);
    EXPECT_EQ(later.role(), Role::Second);
    EXPECT_EQ(later.problem(), "");
    // Taken before the later start hears back.
    EXPECT_EQ(first->raised, start);
  }

  // Once the running instance has ended, the next start is the application's instance.
  first->instance.withdraw();
  // The checks are inside run, which expects the role First. The returned object is dropped at
  // once.
  run(kApp);
}

TEST_F(SingleInstanceTest, AnotherApplicationIsAnInstanceOfItsOwn) {
  auto a = run(kApp);
  auto b = run(kOtherApp);
  EXPECT_EQ(SingleInstance::claim(dir_, kOtherApp).role(), Role::Second);
  EXPECT_EQ(a->raised, 0);
  EXPECT_EQ(b->raised, 1);
  EXPECT_EQ(SingleInstance::claim(dir_, kApp).role(), Role::Second);
  EXPECT_EQ(a->raised, 1);
}

TEST_F(SingleInstanceTest, WhatAProcessThatDiedLeftNeverKeepsTheApplicationFromStarting) {
  // The child reports the outcome of its claim through this pipe, so the parent goes on only once
  // the claim has been made.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The application's instance, until it is killed (by the test, or with the test should an
    // assertion end it first): it never answers and never cleans up.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // serve is never called here, which is why later starts get no answer.
    auto instance = SingleInstance::claim(dir_, kApp);
    const char byte = instance.role() == Role::First ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // Blocks until the child has written. The parent's copy of the write end is closed by now, so a
  // child that dies early gives 0 bytes and a failed assertion, not an endless wait.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');

  // While it lives, a later start starts nothing, even though it gets no answer.
  const auto meanwhile = SingleInstance::claim(dir_, kApp, std::chrono::milliseconds(200));
  EXPECT_EQ(meanwhile.role(), Role::Second);
  EXPECT_NE(meanwhile.problem(), "");

  ::kill(holder, SIGKILL);
  // Waiting for the child ensures that the kernel has closed its descriptors before the next
  // claim. Right after kill the process could still hold them.
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  ASSERT_TRUE(fs::exists(socket_path()));  // left behind

  auto next = run(kApp);
  EXPECT_EQ(SingleInstance::claim(dir_, kApp).role(), Role::Second);
  EXPECT_EQ(next->raised, 1);
}

TEST_F(SingleInstanceTest, OnlyTheWholeRaiseRequestIsActedOn) {
  auto first = run(kApp);
  using namespace std::string_literals;
  // The s suffix keeps embedded null bytes: "raise\n\0"s is 7 bytes long, while a plain C string
  // would end after 6 and pass as the valid request.
  for (const std::string& request :
       {""s, "rais"s, "raise"s, "RAISE\n"s, "raise\r\n"s, "raise\n\n"s, "raise\nraise\n"s,
        "raise\n\0"s, "\0raise\n"s, "quit\n"s}) {
    EXPECT_EQ(exchange(request), "") << "request \"" << request << "\"";
  }
  EXPECT_EQ(first->raised, 0);
  // The same instance still answers after the refused requests, so a bad request costs only its
  // own connection.
  EXPECT_EQ(exchange("raise\n"), "ok\n");
  EXPECT_EQ(first->raised, 1);
}

TEST_F(SingleInstanceTest, NothingItHoldsReachesAProgramTheShellStarts) {
  const auto before = open_descriptors();
  auto first = run(kApp);
  // Kept in a variable so that whatever a second claim holds is still open when the descriptors
  // are listed.
  const auto later = SingleInstance::claim(dir_, kApp);
  ASSERT_EQ(later.role(), Role::Second);
  for (const int fd : open_descriptors()) {
    if (before.count(fd) != 0) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // the directory listing's own descriptor, closed meanwhile
    EXPECT_NE(flags & FD_CLOEXEC, 0) << "descriptor " << fd << " -> "
                                     << fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
  }
}

TEST_F(SingleInstanceTest, ItsDirectoryMustBeTheUsersAlone) {
  const auto reason = [](const fs::path& dir) -> std::string {
    try {
      trellis::check_private_dir(dir);
      return "";
    } catch (const trellis::Error& error) {
      return error.what();
    }
  };
  EXPECT_EQ(reason(dir_), "");

  const auto open_dir = dir_ / "open";
  fs::create_directory(open_dir);
  // 0750 opens the directory to the group alone, 0705 and 0701 to others alone. Even the single
  // search bit of 0701 must be refused.
  for (const mode_t mode : {0750, 0705, 0701, 0777}) {
    ::chmod(open_dir.c_str(), mode);
    EXPECT_EQ(reason(open_dir), open_dir.string() + " is open to other users") << std::oct << mode;
  }

  const auto link = dir_ / "link";
  fs::create_directory_symlink(dir_, link);
  // The link leads to dir_, which passed the check above, so the refusal must come from looking at
  // the link itself and not at its target.
  EXPECT_EQ(reason(link), link.string() + " is not a directory");
  std::ofstream(dir_ / "file") << "x";
  EXPECT_EQ(reason(dir_ / "file"), (dir_ / "file").string() + " is not a directory");
  EXPECT_NE(reason(dir_ / "missing"), "");

  if (::geteuid() == 0) {  // only the superuser can give a directory away
    const auto given = dir_ / "given";
    fs::create_directory(given, dir_);
    ::chmod(given.c_str(), 0700);
    // With mode 0700 set first, the owner is the one thing left to object to.
    ASSERT_EQ(::chown(given.c_str(), 4242, 4242), 0);
    EXPECT_EQ(reason(given), given.string() + " belongs to another user");
  }
}

}  // namespace
