// The application builder and the run.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "trellis/app.h"
#include "trellis/manifest.h"

namespace trellis {

class Builder {
 public:
  // The builder's defaults: a set-up hook that does nothing, no listeners, the default
  // application menu on, and the run's 16-byte message key drawn with getentropy. If the
  // system cannot give the random bytes, writes the shell's report to standard error and ends
  // the process with status 101. From then on the process ignores SIGPIPE.
  static Builder prepare();

  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  Builder& on_window_event(WindowEventListener listener) {
    listeners_.push_back(std::move(listener));
    return *this;
  }
  Builder& default_menu(bool enabled) {
    default_menu_ = enabled;
    return *this;
  }

  // Runs the application on the calling (main) thread: creates the declared windows, calls
  // the set-up hook once, forwards window events to the listeners, and ends the process with
  // the status of the exit request, or 0 when the last window has been destroyed. Does not
  // return once the event loop has started. Throws trellis::Error when the shell cannot start
  // (no display, the toolkit refuses to initialise).
  //
  // A declared window that cannot be created, or a set-up hook that throws, writes the shell's
  // report and ends the process with status 101.
  void run(AppManifest manifest) &&;

  const std::array<std::uint8_t, 16>& key() const { return key_; }

 private:
  Builder() = default;

  SetupHook setup_ = [](AppHandle&) {};
  std::vector<WindowEventListener> listeners_;
  bool default_menu_ = true;
  std::array<std::uint8_t, 16> key_{};
};

// The shell's own application address, under which it serves the asset table. Content there
// is local; every other address is remote.
inline constexpr const char* kAppOrigin = "quarmo://localhost/";

}  // namespace trellis
