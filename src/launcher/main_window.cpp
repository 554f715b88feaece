#include "launcher/main_window.h"

#include "launcher/backend_state.h"
#include "launcher/error_display.h"

namespace quarmo {

std::string main_address(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

void open_main_window(const trellis::AppHandle& app, std::uint16_t port,
                      std::chrono::nanoseconds error_exit_delay) {
  trellis::Url url = trellis::Url::parse(main_address(port));
  try {
    trellis::WindowBuilder(app, std::string(MAIN_WINDOW_LABEL), std::move(url))
        .title("Quarmo")
        .inner_size(1360, 880)
        .min_inner_size(960, 640)
        .center()
        .build();
  } catch (const trellis::Error&) {
    kill_backend(app);
    show_error_and_exit(app, MSG_MAIN_WINDOW_FAILED, error_exit_delay);
    return;
  }
  // Requested only after the main window, so that closing the splash never leaves the
  // application without a window.
  if (auto splash = app.get_window(SPLASH_WINDOW_LABEL)) (void)splash->close();
}

}  // namespace quarmo
