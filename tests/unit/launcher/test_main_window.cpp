// The main window on the backend's address, and the splash close.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/backend_state.h"
#include "launcher/main_window.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;
using namespace std::chrono_literals;

TEST(OpenMainWindow, BuildsTheWindowThenClosesTheSplash) {
  auto [runtime, app] = make_app();
  open_main_window(app, 49152, 0ns);

  // The list is kept in a local, so the reference taken from it below stays valid to the end of
  // the test.
  const std::vector<trellis::WindowSpec> built = runtime->built();
  ASSERT_EQ(built.size(), 1u);
  const trellis::WindowSpec& request = built[0];
  EXPECT_EQ(request.label, "main");
  EXPECT_EQ(request.url.str(), "http://127.0.0.1:49152/");
  EXPECT_EQ(request.title, "Quarmo");
  EXPECT_EQ(request.width, 1360);
  EXPECT_EQ(request.height, 880);
  // ASSERT leaves the test here if no minimum size was set, so the next line never dereferences an
  // empty value.
  ASSERT_TRUE(request.min_inner_size);
  EXPECT_EQ(*request.min_inner_size, (std::pair<double, double>{960, 640}));
  EXPECT_TRUE(request.center);

  EXPECT_EQ(runtime->closed(), std::vector<std::string>{"splash"});
  EXPECT_TRUE(runtime->exits().empty());
}

TEST(OpenMainWindow, SplashAlreadyGoneIsNotAsked) {
  auto [runtime, app] = make_app();
  // With the splash gone beforehand, an empty closed() shows that no close was requested for it.
  runtime->remove_window("splash");
  open_main_window(app, 1, 0ns);
  EXPECT_EQ(runtime->built().size(), 1u);
  EXPECT_TRUE(runtime->closed().empty());
}

TEST(OpenMainWindow, FailedBuildKillsTheBackendBeforeShowingTheError) {
  auto [runtime, app] = make_app();
  runtime->fail_builds = true;
  // This child only pauses, so it cannot end by itself and pass for a killed backend.
  const pid_t pid = start_sleeping_child();
  register_backend(app, ChildProcess(pid));

  ::testing::internal::CaptureStderr();
  open_main_window(app, 49152, 0ns);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quarmo] 無法建立主視窗。\n");

  // Being killed is not enough: for an unreaped zombie waitpid would return the pid instead of
  // failing with ECHILD, and this check would fail.
  EXPECT_TRUE(is_reaped(pid));
  EXPECT_EQ(runtime->scripts().size(), 1u);
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
  EXPECT_TRUE(runtime->closed().empty());  // the exit takes the splash with it
}

}  // namespace
}  // namespace quarmo
