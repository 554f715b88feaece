// The error display: stderr line, script in the splash page, then the exit; and the shown
// messages as they come out of the launch.

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/backend_state.h"
#include "launcher/error_display.h"
#include "launcher/messages.h"
#include "launcher/setup.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;
using namespace std::chrono_literals;

// Checks what the user gets when a launch fails: a line on stderr, a script for the splash page
// and an exit request with status 1. The tests widen step by step, from the escaping alone,
// through show_error_and_exit on a FakeRuntime that records scripts and exits, to whole launches
// arranged to fail. The last one covers an exit that is not delivered and runs as a death test,
// because the process really ends. HEAD and TAIL are the text expected on either side of the
// escaped message.
const std::string HEAD =
    "document.body.innerHTML = '<div style=\"font-family:sans-serif;padding:2em;text-align:center\">";
const std::string TAIL = "</div>'";

struct ScriptCase {
  const char* name;
  std::string message;
  // The message as it must stand inside the single-quoted string that HEAD opens: it's becomes
  // it\'s, because a bare quote would end the string early.
  std::string escaped;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ErrorScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ErrorScript, EscapesSingleQuotesOnly) {
  EXPECT_EQ(error_script(GetParam().message), HEAD + GetParam().escaped + TAIL);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorScript,
    ::testing::Values(ScriptCase{"MainWindowFailed", std::string(MSG_MAIN_WINDOW_FAILED),
                                 std::string(MSG_MAIN_WINDOW_FAILED)},
                      ScriptCase{"OneQuote", "it's", "it\\'s"},
                      ScriptCase{"TwoQuotes", "''", "\\'\\'"},
                      ScriptCase{"LineFeed", "a\nb", "a\nb"},
                      ScriptCase{"OtherSpecials", "\\ \" < > & \r", "\\ \" < > & \r"},
                      ScriptCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorScript, HeadAndTailAreExact) {
  // Sizes are counted after the C++ escapes are resolved, so each \" is one character. TAIL is the
  // six characters of the closing div tag plus the quote that ends the string, 7 in all.
  EXPECT_EQ(HEAD.size(), 93u);
  EXPECT_EQ(TAIL.size(), 7u);
}

TEST(ShowErrorAndExit, WritesTheLineShowsItInTheSplashAndRequestsExit1) {
  auto [runtime, app] = make_app();
  ::testing::internal::CaptureStderr();
  show_error_and_exit(app, MSG_MAIN_WINDOW_FAILED, 0ns);
  // The text is spelled out here instead of taken from MSG_MAIN_WINDOW_FAILED, so a change to that
  // constant is noticed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quarmo] 無法建立主視窗。\n");

  using Script = std::pair<std::string, std::string>;
  const std::vector<Script> expected{{"splash", HEAD + std::string(MSG_MAIN_WINDOW_FAILED) + TAIL}};
  EXPECT_EQ(runtime->scripts(), expected);
  // FakeRuntime only records the request and answers that it was delivered, so the call returns
  // and the test can look at the result. One entry means one request.
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
}

TEST(ShowErrorAndExit, MessageWithAQuoteGoesToStderrUnchanged) {
  auto [runtime, app] = make_app();
  ::testing::internal::CaptureStderr();
  show_error_and_exit(app, "it's", 0ns);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quarmo] it's\n");
  // Guards the index on the next line: with no script recorded, scripts()[0] would read past the
  // end.
  ASSERT_EQ(runtime->scripts().size(), 1u);
  EXPECT_EQ(runtime->scripts()[0].second, HEAD + "it\\'s" + TAIL);
}

TEST(ShowErrorAndExit, WithoutSplashOnlyStderrAndExit) {
  auto [runtime, app] = make_app();
  runtime->remove_window("splash");
  ::testing::internal::CaptureStderr();
  show_error_and_exit(app, MSG_BACKEND_MISSING, 0ns);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quarmo] " + std::string(MSG_BACKEND_MISSING) + "\n");
  // FakeRuntime records a script even for a window that is gone, so an empty list shows that none
  // was handed over at all, not that one was refused.
  EXPECT_TRUE(runtime->scripts().empty());
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
}

// Every message the user can be shown, written out here as the user reads it, reached the way
// the launcher reaches it: each case sets up the resources and the shell, then runs the launch.
struct ShownCase {
  const char* name;
  // Runs before the launch, so it can both lay out files and change the runtime's settings while
  // nothing uses them yet.
  std::function<void(const fs::path& resources, FakeRuntime& runtime)> arrange;
  std::string text;
};
void PrintTo(const ShownCase& shown, std::ostream* out) { *out << shown.name; }

class ShownMessage : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownMessage, ReachesStderrAndTheSplashPageAsWritten) {
  TempDir resources;
  auto [runtime, app] = make_app();
  GetParam().arrange(resources.path(), *runtime);

  ::testing::internal::CaptureStderr();
  // A deadline of 600 ms with attempts every 50 ms keeps BackendNotReady short. The 90 seconds in
  // its message are fixed text and do not follow this timing.
  launch_backend(app, resources.path(),
                 LaunchTiming{HealthTiming{600ms, 50ms, std::chrono::microseconds(300ms)}, 0ns});
  const std::string err = ::testing::internal::GetCapturedStderr();
  kill_backend(app);  // a no-op where the launcher already did it

  EXPECT_EQ(err, "[quarmo] " + GetParam().text + "\n");
  using Script = std::pair<std::string, std::string>;
  // Exactly one script is expected, so a launch that reported two errors, or the same one twice,
  // would fail here.
  const std::vector<Script> shown{{"splash", HEAD + GetParam().text + TAIL}};
  EXPECT_EQ(runtime->scripts(), shown);
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
}

const fs::path BACKEND = fs::path("backend") / "brevok-backend";

INSTANTIATE_TEST_SUITE_P(
    Launch, ShownMessage,
    ::testing::Values(
        ShownCase{"BackendMissing", [](const fs::path&, FakeRuntime&) {},
                  "安裝不完整：找不到後端程式（backend/brevok-backend）。請重新安裝。"},
        ShownCase{"BackendSpawnFailed",
                  [](const fs::path& resources, FakeRuntime&) {
                    // Written without execute bits, yet the expected error is 8, not 13
                    // (permission denied): the launch has to set the mode before it starts the
                    // file.
                    write_file(resources / BACKEND, "no interpreter line\n", 0600);
                  },
                  "後端啟動失敗：Exec format error (os error 8)"},
        ShownCase{"BackendNotReady",
                  [](const fs::path& resources, FakeRuntime&) {
                    install_stand_in(resources / BACKEND, "never_ready=1\n");
                  },
                  "後端在 90 秒內沒有就緒。防毒軟體可能正在掃描，請再開一次；持續失敗請聯絡開發者。"},
        ShownCase{"MainWindowFailed",
                  [](const fs::path& resources, FakeRuntime& runtime) {
                    install_stand_in(resources / BACKEND, "");
                    runtime.fail_builds = true;
                  },
                  "無法建立主視窗。"}),
    [](const auto& info) { return std::string(info.param.name); });

void show_with_undelivered_exit() {
  auto runtime = std::make_shared<FakeRuntime>();
  // request_exit now answers false, which leaves show_error_and_exit to clean up and end the
  // process itself.
  runtime->deliver_exit = false;
  show_error_and_exit(trellis::AppHandle(runtime), "boom", 0ns);
  std::fputs("returned\n", stderr);  // must not be reached
}

TEST(ShowErrorAndExitDeathTest, UndeliveredExitCleansUpAndEndsWithStatus1) {
  // This style runs the test program afresh for the child instead of continuing in a forked copy,
  // which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends and fixes the order, message first and cleanup second;
  // the "returned" line would break the match.
  EXPECT_EXIT(show_with_undelivered_exit(), ::testing::ExitedWithCode(1),
              "^\\[quarmo\\] boom\ncleanup_before_exit\n$");
}

}  // namespace
}  // namespace quarmo
