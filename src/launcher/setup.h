// The set-up hook and the launcher thread.
#pragma once

#include <chrono>
#include <filesystem>

#include "launcher/health.h"
#include "launcher/messages.h"
#include "trellis/app.h"

namespace quarmo {

// The set-up hook: resolves the resource directory, starts the detached launcher thread and
// returns at once.
void setup_app(trellis::AppHandle& app);

// The body of the launcher thread: find, port, mode, spawn, register, health, main window,
// splash close, with every failure path.
void launch_backend(trellis::AppHandle app, std::filesystem::path resource_dir);

// The launcher's waits. The program always uses the defaults; tests pass shorter ones.
struct LaunchTiming {
  HealthTiming health;
  std::chrono::nanoseconds error_exit_delay = ERROR_EXIT_DELAY;
};

// launch_backend with the given waits.
void launch_backend(trellis::AppHandle app, std::filesystem::path resource_dir,
                    const LaunchTiming& timing);

}  // namespace quarmo
