/*
 * Resolves the resource directory on the calling thread, then hands it and a copy of the app
 * handle to a detached thread that brings the backend up. That thread finds the executable, picks
 * a port, spawns and registers the child, waits for its health and opens the main window. Failures
 * before the thread starts end the process with FATAL_EXIT_STATUS, while a missing executable, a
 * failed spawn or a failed health wait goes to show_error_and_exit.
 */
#include "launcher/setup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "launcher/backend_executable.h"
#include "launcher/backend_state.h"
#include "launcher/error_display.h"
#include "launcher/free_port.h"
#include "launcher/main_window.h"
#include "launcher/os_error.h"
#include "launcher/stderr_line.h"

namespace quarmo {
namespace {

[[noreturn]] void fatal_stop(std::string_view message, std::string_view description) {
  write_stderr_line(std::string(message) + ": " + std::string(description));
  // _exit skips stdio's own flush and the atexit handlers, so buffered output is flushed by hand
  // first.
  std::fflush(nullptr);
  ::_exit(FATAL_EXIT_STATUS);
}

// A failure the launcher does not handle ends this thread alone, with one line on stderr;
// it never ends the process.
void run_launcher(trellis::AppHandle app, std::filesystem::path resource_dir) noexcept {
  try {
    launch_backend(std::move(app), std::move(resource_dir));
  } catch (const std::bad_alloc&) {
    std::abort();  // as anywhere else in the process
  } catch (const std::exception& error) {
    write_stderr_line(error.what());
  } catch (...) {
    write_stderr_line("launcher thread failed");
  }
}

}  // namespace

void setup_app(trellis::AppHandle& app) {
  trellis::AppHandle handle = app;
  std::filesystem::path resource_dir;
  try {
    resource_dir = handle.resource_dir();
  } catch (const trellis::Error& error) {
    fatal_stop(MSG_RESOURCE_DIR_MISSING, error.what());
  }
  try {
    // The thread owns its handle and path, since it can outlive this call and the caller's
    // reference.
    std::thread(run_launcher, std::move(handle), std::move(resource_dir)).detach();
  } catch (const std::system_error& error) {
    fatal_stop(MSG_LAUNCHER_THREAD_FAILED, describe_os_error(error.code().value()));
  }
}

void launch_backend(trellis::AppHandle app, std::filesystem::path resource_dir) {
  launch_backend(std::move(app), std::move(resource_dir), LaunchTiming{});
}

void launch_backend(trellis::AppHandle app, std::filesystem::path resource_dir,
                    const LaunchTiming& timing) {
  const std::optional<std::filesystem::path> executable = find_backend_executable(resource_dir);
  if (!executable) {
    show_error_and_exit(app, MSG_BACKEND_MISSING, timing.error_exit_delay);
    return;
  }

  const std::uint16_t port = pick_free_port();  // throws: this thread ends alone
  set_backend_mode(*executable);

  auto spawned = spawn_backend(*executable, port);
  if (auto* error = std::get_if<SpawnError>(&spawned)) {
    show_error_and_exit(app, spawn_failure_message(*error), timing.error_exit_delay);
    return;
  }
  // Registration comes before the wait because kill_backend is given only the app, not the child,
  // when the health check fails.
  register_backend(app, std::get<ChildProcess>(std::move(spawned)));

  if (!wait_for_health(port, timing.health)) {
    // The child is running by now, so it is killed before the error is shown; the earlier error
    // returns have no child to kill.
    kill_backend(app);
    show_error_and_exit(app, MSG_BACKEND_NOT_READY, timing.error_exit_delay);
    return;
  }
  open_main_window(app, port, timing.error_exit_delay);
}

}  // namespace quarmo
