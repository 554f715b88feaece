// The error display: a start-up failure the user can act on, shown once, then the exit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "launcher/messages.h"
#include "trellis/app.h"

namespace quarmo {

// The script that makes the splash page's body one styled div holding `message`. Only single
// quotes are escaped (the message is known text of ours, not user input).
std::string error_script(std::string_view message);

// Writes "[quarmo] <message>" to stderr, puts the message into the splash page if the splash
// window exists, waits `delay` (the event loop keeps running), then requests exit status 1.
// Returns once the request is delivered; if it cannot be, runs the shell's clean-up and ends
// the process with status 1 itself. The program always uses the default delay.
void show_error_and_exit(const trellis::AppHandle& app, std::string_view message,
                         std::chrono::nanoseconds delay = ERROR_EXIT_DELAY);

}  // namespace quarmo
