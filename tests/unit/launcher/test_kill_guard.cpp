// kill_backend with a handle that names no process: a default handle holds -1, and kill(-1)
// would reach every process of the user, kill(0) the whole process group, waitpid(-1) any
// child at all. The launcher's calls to kill and waitpid are routed here at link time (see
// CMakeLists.txt): each is recorded, and only calls on one real process id go through.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/backend_state.h"

namespace {

std::mutex calls_mutex;
std::vector<pid_t> kill_calls, wait_calls;  // the process ids asked for

}  // namespace

extern "C" {
int __real_kill(pid_t pid, int signal);
pid_t __real_waitpid(pid_t pid, int* status, int options);

int __wrap_kill(pid_t pid, int signal) {
  {
    std::lock_guard<std::mutex> lock(calls_mutex);
    kill_calls.push_back(pid);
  }
  if (pid <= 0) {  // never let a test signal a group or every process
    errno = EPERM;
    return -1;
  }
  return __real_kill(pid, signal);
}

pid_t __wrap_waitpid(pid_t pid, int* status, int options) {
  {
    std::lock_guard<std::mutex> lock(calls_mutex);
    wait_calls.push_back(pid);
  }
  if (pid <= 0) {
    errno = ECHILD;
    return -1;
  }
  return __real_waitpid(pid, status, options);
}
}

namespace quarmo {
namespace {

class KillBackendWithoutAProcess : public ::testing::TestWithParam<pid_t> {};

TEST_P(KillBackendWithoutAProcess, SignalsAndWaitsForNothing) {
  auto [runtime, app] = testing::make_app();
  register_backend(app, ChildProcess(GetParam()));
  {
    std::lock_guard<std::mutex> lock(calls_mutex);
    kill_calls.clear();
    wait_calls.clear();
  }
  kill_backend(app);
  std::lock_guard<std::mutex> lock(calls_mutex);
  EXPECT_TRUE(kill_calls.empty()) << "kill(" << kill_calls.front() << ", ...)";
  EXPECT_TRUE(wait_calls.empty()) << "waitpid(" << wait_calls.front() << ", ...)";
}

INSTANTIATE_TEST_SUITE_P(Handles, KillBackendWithoutAProcess, ::testing::Values(-1, 0, -4242),
                         [](const auto& info) {
                           return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                 : std::to_string(info.param);
                         });

}  // namespace
}  // namespace quarmo
