// The backend record: registration, and a kill that signals and reaps at most once.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/backend_state.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;

bool record_holds_child(const trellis::AppHandle& app) {
  BackendState* state = app.try_state<BackendState>();
  if (state == nullptr) return false;
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->child.has_value();
}

TEST(KillBackend, BeforeAnyRegistrationDoesNothing) {
  auto [runtime, app] = make_app();
  kill_backend(app);
  EXPECT_EQ(app.try_state<BackendState>(), nullptr);
}

TEST(KillBackend, KillsAndReapsThenLeavesTheRecordEmpty) {
  auto [runtime, app] = make_app();
  const pid_t pid = start_sleeping_child();
  register_backend(app, ChildProcess(pid));
  ASSERT_TRUE(record_holds_child(app));

  kill_backend(app);
  EXPECT_TRUE(is_reaped(pid));
  EXPECT_NE(app.try_state<BackendState>(), nullptr);  // still registered, now empty
  EXPECT_FALSE(record_holds_child(app));

  kill_backend(app);  // finds nothing to signal or wait for
  EXPECT_FALSE(record_holds_child(app));
}

TEST(KillBackend, ConcurrentCallsAllReturnAfterTheOneReap) {
  auto [runtime, app] = make_app();
  const pid_t pid = start_sleeping_child();
  register_backend(app, ChildProcess(pid));

  constexpr int CALLERS = 8;
  std::atomic<int> waiting{CALLERS};
  std::atomic<int> returned_before_reap{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < CALLERS; ++i) {
    callers.emplace_back([&, app = app] {
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      kill_backend(app);
      if (!is_reaped(pid)) ++returned_before_reap;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(returned_before_reap, 0);
  EXPECT_TRUE(is_reaped(pid));
  EXPECT_FALSE(record_holds_child(app));
}

TEST(KillBackend, ReapsAChildThatAlreadyEnded) {
  auto [runtime, app] = make_app();
  const pid_t pid = start_exited_child();  // a zombie: kill has nothing to stop
  register_backend(app, ChildProcess(pid));
  kill_backend(app);
  EXPECT_TRUE(is_reaped(pid));
}

// A child that ignores SIGTERM and sleeps until a signal it cannot ignore ends it; it returns
// once the child has set that up.
pid_t start_child_ignoring_sigterm() {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_IGN);
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte;
  (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return pid;
}

// How the last child that ended did so, as its SIGCHLD tells the parent: the same facts as
// the wait status that kill_backend collects and drops (CLD_KILLED with the signal's number
// is WIFSIGNALED with WTERMSIG).
std::atomic<pid_t> ended_pid{0};
std::atomic<int> ended_code{0}, ended_status{0};
void note_child_end(int, siginfo_t* info, void*) {
  ended_code = info->si_code;
  ended_status = info->si_status;
  ended_pid = info->si_pid;
}

TEST(KillBackend, ABackendThatIgnoresSigtermIsKilledBySigkillAndReaped) {
  struct sigaction noting {}, previous {};
  noting.sa_sigaction = note_child_end;
  noting.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&noting.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &noting, &previous), 0);

  auto [runtime, app] = make_app();
  const pid_t pid = start_child_ignoring_sigterm();
  ASSERT_GT(pid, 0);
  register_backend(app, ChildProcess(pid));
  std::atomic<bool> returned{false};
  std::thread killer([&, app = app] {
    kill_backend(app);
    returned = true;
  });
  const bool in_time = eventually([&] { return returned.load(); }, std::chrono::seconds(10));
  if (!in_time) ::kill(pid, SIGKILL);  // ends the wait, so that the test fails instead of hanging
  killer.join();
  // The handler stays until the child's SIGCHLD is in: restoring the default would drop it.
  const bool noted = eventually([&] { return ended_pid.load() == pid; });
  ::sigaction(SIGCHLD, &previous, nullptr);

  ASSERT_TRUE(in_time) << "kill_backend still waits for a backend that ignores SIGTERM";
  EXPECT_TRUE(is_reaped(pid));
  ASSERT_TRUE(noted);
  EXPECT_EQ(ended_code.load(), CLD_KILLED);
  EXPECT_EQ(ended_status.load(), SIGKILL);
}

TEST(RegisterBackend, ASecondRecordIsDiscardedAndItsChildLeftAlone) {
  auto [runtime, app] = make_app();
  const pid_t first = start_sleeping_child();
  const pid_t second = start_sleeping_child();
  register_backend(app, ChildProcess(first));
  register_backend(app, ChildProcess(second));

  kill_backend(app);
  EXPECT_TRUE(is_reaped(first));
  EXPECT_TRUE(is_running_child(second));
  reap(second);
}

TEST(ChildProcessHandle, DestroyingItClosesTheDescriptorsItHolds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    ChildProcess child(::getpid());
    child.stdin_fd = fds[0];
    child.stdout_fd = fds[1];
  }
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
}

}  // namespace
}  // namespace quarmo
