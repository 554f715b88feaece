// The window-event listener: the main window's destruction kills the backend.
#pragma once

#include "trellis/app.h"

namespace quarmo {

void handle_window_event(const trellis::Window& window, const trellis::WindowEvent& event);

}  // namespace quarmo
