#include "launcher/window_events.h"

#include "launcher/backend_state.h"
#include "launcher/messages.h"

namespace quarmo {

void handle_window_event(const trellis::Window& window, const trellis::WindowEvent& event) {
  // Only the destruction ends the main window; a close request is not yet its end.
  if (window.label() == MAIN_WINDOW_LABEL && event.kind == trellis::WindowEventKind::Destroyed)
    kill_backend(window.app_handle());
}

}  // namespace quarmo
