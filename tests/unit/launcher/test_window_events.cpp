// The window-event handler: only the destruction of "main" kills the backend.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/backend_state.h"
#include "launcher/window_events.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;
using Kind = trellis::WindowEventKind;

// The label goes into both the window under test and the name of the case, so it may hold only
// letters, digits and underscores, as gtest requires of names.
struct EventCase {
  const char* label;
  Kind kind;
  bool kills;
};

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Destroyed: return "Destroyed";
    case Kind::CloseRequested: return "CloseRequested";
    case Kind::Resized: return "Resized";
    case Kind::Moved: return "Moved";
    case Kind::Focused: return "Focused";
    default: return "Other";
  }
}

// "main_Destroyed" and the like: the case's name, and how gtest prints its parameter.
std::string case_name(const EventCase& c) { return std::string(c.label) + "_" + kind_name(c.kind); }
void PrintTo(const EventCase& c, std::ostream* os) { *os << case_name(c); }

// The plain TEST cases further down use the same suite name. They stay apart because the
// parameterised ones get the prefix "Events/".
class WindowEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(WindowEvent, KillsOnlyWhenTheMainWindowIsDestroyed) {
  auto [runtime, app] = make_app();
  const pid_t pid = start_sleeping_child();
  // The state takes over the child process object, while the test keeps the bare pid to ask
  // afterwards what became of the child.
  register_backend(app, ChildProcess(pid));

  handle_window_event(trellis::Window(app, GetParam().label), trellis::WindowEvent{GetParam().kind});

  if (GetParam().kills) {
    EXPECT_TRUE(is_reaped(pid));
  } else {
    // The child must still be running here, so the test ends it itself and leaves no process
    // behind for later cases.
    EXPECT_TRUE(is_running_child(pid));
    reap(pid);
  }
}

// The last four rows hold the kind at Destroyed and vary the label: another window, another case,
// one character more and one fewer. Together they pin an exact comparison, as a prefix test in
// either direction would let "main2" or "mai" through.
INSTANTIATE_TEST_SUITE_P(
    Events, WindowEvent,
    ::testing::Values(EventCase{"main", Kind::Destroyed, true},
                      EventCase{"main", Kind::CloseRequested, false},
                      EventCase{"main", Kind::Resized, false}, EventCase{"main", Kind::Moved, false},
                      EventCase{"main", Kind::Focused, false},
                      EventCase{"splash", Kind::Destroyed, false},
                      EventCase{"Main", Kind::Destroyed, false},
                      EventCase{"main2", Kind::Destroyed, false},
                      EventCase{"mai", Kind::Destroyed, false}),
    [](const auto& info) { return case_name(info.param); });

// The backend is already gone when the window event arrives, so the handler meets a state with
// nothing left to kill and must cope with it.
TEST(WindowEvent, MainDestroyedAfterTheBackendWasKilledDoesNothing) {
  auto [runtime, app] = make_app();
  const pid_t pid = start_sleeping_child();
  register_backend(app, ChildProcess(pid));
  kill_backend(app);
  handle_window_event(trellis::Window(app, "main"), trellis::WindowEvent{Kind::Destroyed});
  EXPECT_TRUE(is_reaped(pid));
}

TEST(WindowEvent, MainDestroyedWithoutABackendDoesNothing) {
  auto [runtime, app] = make_app();
  handle_window_event(trellis::Window(app, "main"), trellis::WindowEvent{Kind::Destroyed});
  // No backend was registered, and the handler must not create the state merely by looking for it.
  EXPECT_EQ(app.try_state<BackendState>(), nullptr);
}

}  // namespace
}  // namespace quarmo
