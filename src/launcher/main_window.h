// The main window on the backend's address, and the close of the splash window.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "launcher/messages.h"
#include "trellis/app.h"

namespace quarmo {

// "http://127.0.0.1:<port>/".
std::string main_address(std::uint16_t port);

// Builds the window "main" (title "Quarmo", inner 1360 x 880, at least 960 x 640, centred) on
// the backend's address, then requests the splash window's close if it still exists. If the
// build fails, kills the backend and shows MSG_MAIN_WINDOW_FAILED (waiting `error_exit_delay`).
// Throws trellis::Error if the address does not parse.
void open_main_window(const trellis::AppHandle& app, std::uint16_t port,
                      std::chrono::nanoseconds error_exit_delay = ERROR_EXIT_DELAY);

}  // namespace quarmo
