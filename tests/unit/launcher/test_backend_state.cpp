// The backend record: registration, and a kill that signals and reaps at most once.

#include <fcntl.h>

#include <atomic>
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
