// The whole launch on the launcher's side, against the stand-in backend and a fake event loop.

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/backend_state.h"
#include "launcher/messages.h"
#include "launcher/setup.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;
using namespace std::chrono_literals;

// Short waits; the shipped program keeps the defaults.
LaunchTiming quick(std::chrono::nanoseconds deadline = 10s) {
  return LaunchTiming{HealthTiming{deadline, 50ms, std::chrono::microseconds(500ms)}, 0ns};
}

// The last word of the stand-in's first log line that starts with `key`.
std::string logged(const fs::path& backend_dir, const std::string& key) {
  const std::string log = read_file(backend_dir / "stand-in.log");
  const auto line = log.find(key + ": ");
  if (line == std::string::npos) return "";
  const std::string text = log.substr(line, log.find('\n', line) - line);
  return text.substr(text.rfind(' ') + 1);
}

pid_t registered_pid(const trellis::AppHandle& app) {
  BackendState* state = app.try_state<BackendState>();
  if (state == nullptr) return -1;
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->child ? state->child->pid : -1;
}

TEST(LaunchBackend, StartsTheBackendWaitsForItAndOpensTheMainWindow) {
  TempDir resources;
  const fs::path backend = resources.path() / "backend" / "brevok-backend";
  // Not executable as installed, and slow to listen: the mode change and the retries cover it.
  install_stand_in(backend, "delay_ms=300\n", 0644);
  auto [runtime, app] = make_app();

  launch_backend(app, resources.path(), quick());

  const pid_t pid = registered_pid(app);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(file_mode(backend), 0755u);
  const std::string port = logged(backend.parent_path(), "args");
  ASSERT_EQ(runtime->built().size(), 1u);
  EXPECT_EQ(runtime->built()[0].url.str(), "http://127.0.0.1:" + port + "/");
  EXPECT_EQ(runtime->closed(), std::vector<std::string>{"splash"});
  EXPECT_TRUE(runtime->exits().empty());
  EXPECT_NE(read_file(backend.parent_path() / "stand-in.log").find("request: GET /health\n"),
            std::string::npos);

  kill_backend(app);
  EXPECT_TRUE(is_reaped(pid));
}

TEST(LaunchBackend, MissingBackendIsShownAndNothingStarts) {
  TempDir resources;
  auto [runtime, app] = make_app();
  ::testing::internal::CaptureStderr();
  launch_backend(app, resources.path(), quick());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quarmo] 安裝不完整：找不到後端程式（backend/brevok-backend）。請重新安裝。\n");
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
  EXPECT_EQ(runtime->scripts().size(), 1u);
  EXPECT_EQ(app.try_state<BackendState>(), nullptr);
}

TEST(LaunchBackend, BackendThatCannotStartIsShownWithTheSystemsReason) {
  TempDir resources;
  write_file(resources.path() / "backend" / "brevok-backend", "no interpreter line\n", 0600);
  auto [runtime, app] = make_app();
  ::testing::internal::CaptureStderr();
  launch_backend(app, resources.path(), quick());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quarmo] 後端啟動失敗：Exec format error (os error 8)\n");
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
  EXPECT_EQ(app.try_state<BackendState>(), nullptr);
}

TEST(LaunchBackend, BackendNeverReadyIsKilledThenShown) {
  TempDir resources;
  const fs::path backend = resources.path() / "backend" / "brevok-backend";
  install_stand_in(backend, "never_ready=1\n");
  auto [runtime, app] = make_app();
  bool reaped_at_message = false;
  runtime->on_eval = [&] {
    reaped_at_message = is_reaped(std::stoi(logged(backend.parent_path(), "pid")));
  };

  ::testing::internal::CaptureStderr();
  launch_backend(app, resources.path(), quick(600ms));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quarmo] " + std::string(MSG_BACKEND_NOT_READY) + "\n");
  EXPECT_TRUE(reaped_at_message);
  EXPECT_EQ(registered_pid(app), -1);  // taken out of the record, which stays registered
  EXPECT_NE(app.try_state<BackendState>(), nullptr);
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
  EXPECT_TRUE(runtime->built().empty());
  EXPECT_NE(read_file(backend.parent_path() / "stand-in.log").find("request: GET /health\n"),
            std::string::npos);
}

TEST(SetupApp, ReturnsAtOnceAndTheLauncherRunsOnItsOwn) {
  TempDir resources;  // no backend: the launcher ends in the error display
  auto [runtime, app] = make_app();
  runtime->resources = resources.path();
  ::testing::internal::CaptureStderr();
  setup_app(app);
  // The display waits 15 s before the exit; the message shows in the splash long before.
  EXPECT_TRUE(eventually([&] { return !runtime->scripts().empty(); }));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(runtime->exits().empty());
}

void set_up_without_resources() {
  trellis::AppHandle app(std::make_shared<FakeRuntime>());  // resource_dir() throws
  setup_app(app);
}

TEST(SetupAppDeathTest, MissingResourceDirectoryStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(set_up_without_resources(), ::testing::ExitedWithCode(101),
      "^找不到資源目錄: no Resources folder beside the executable\n$");
}

// The number of threads of this process (procfs counts them in the task folder's links).
nlink_t thread_count() {
  struct stat info {};
  ::stat("/proc/self/task", &info);
  return info.st_nlink - 2;
}

// Runs the set-up hook in a process that may open no descriptor, so no port can be had;
// ends with 0 if the launcher then ended alone: nothing shown, no exit, no backend.
void launch_without_descriptors() {
  bool alone;
  {
    TempDir resources;
    write_file(resources.path() / "backend" / "brevok-backend", "x", 0755);
    auto runtime = std::make_shared<FakeRuntime>();
    runtime->resources = resources.path();
    trellis::AppHandle app(runtime);

    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit none{0, limit.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
    setup_app(app);
    while (thread_count() > 1) std::this_thread::sleep_for(10ms);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    alone = runtime->exits().empty() && runtime->scripts().empty() &&
            app.try_state<BackendState>() == nullptr;
  }
  std::exit(alone ? 0 : 2);
}

TEST(SetupAppDeathTest, NoLocalPortEndsTheLauncherAloneWithAReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(launch_without_descriptors(), ::testing::ExitedWithCode(0),
              "^無法取得本機埠: Too many open files \\(os error 24\\)\n$");
}

}  // namespace
}  // namespace quarmo
