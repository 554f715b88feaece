// The error display: stderr line, script in the splash page, then the exit.

#include <chrono>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/error_display.h"
#include "launcher/messages.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;
using namespace std::chrono_literals;

const std::string HEAD =
    "document.body.innerHTML = '<div style=\"font-family:sans-serif;padding:2em;text-align:center\">";
const std::string TAIL = "</div>'";

struct ScriptCase {
  const char* name;
  std::string message;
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
  EXPECT_EQ(HEAD.size(), 93u);
  EXPECT_EQ(TAIL.size(), 7u);
}

TEST(ShowErrorAndExit, WritesTheLineShowsItInTheSplashAndRequestsExit1) {
  auto [runtime, app] = make_app();
  ::testing::internal::CaptureStderr();
  show_error_and_exit(app, MSG_MAIN_WINDOW_FAILED, 0ns);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quarmo] 無法建立主視窗。\n");

  using Script = std::pair<std::string, std::string>;
  const std::vector<Script> expected{{"splash", HEAD + std::string(MSG_MAIN_WINDOW_FAILED) + TAIL}};
  EXPECT_EQ(runtime->scripts(), expected);
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
}

TEST(ShowErrorAndExit, MessageWithAQuoteGoesToStderrUnchanged) {
  auto [runtime, app] = make_app();
  ::testing::internal::CaptureStderr();
  show_error_and_exit(app, "it's", 0ns);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quarmo] it's\n");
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
  EXPECT_TRUE(runtime->scripts().empty());
  EXPECT_EQ(runtime->exits(), std::vector<int>{1});
}

void show_with_undelivered_exit() {
  auto runtime = std::make_shared<FakeRuntime>();
  runtime->deliver_exit = false;
  show_error_and_exit(trellis::AppHandle(runtime), "boom", 0ns);
  std::fputs("returned\n", stderr);  // must not be reached
}

TEST(ShowErrorAndExitDeathTest, UndeliveredExitCleansUpAndEndsWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(show_with_undelivered_exit(), ::testing::ExitedWithCode(1),
              "^\\[quarmo\\] boom\ncleanup_before_exit\n$");
}

}  // namespace
}  // namespace quarmo
