// window-events-probe: Quarmo itself (its manifest, set-up hook and window-event handler) with
// one more window-event listener, which prints every window event as one line on standard
// output: the window's label, a blank and the event's name ("main drag-drop"). The tests put it
// in a bundle in the program's place, to see which events a window raises.

#include <cstdio>
#include <cstdlib>

#include "launcher/setup.h"
#include "launcher/window_events.h"
#include "manifest/app_manifest.h"
#include "manifest/asset_table.h"
#include "manifest/manifest_thread.h"
#include "trellis/builder.h"

namespace {

const char* event_name(trellis::WindowEventKind kind) {
  using Kind = trellis::WindowEventKind;
  switch (kind) {
    case Kind::Resized: return "resized";
    case Kind::Moved: return "moved";
    case Kind::CloseRequested: return "close-requested";
    case Kind::Destroyed: return "destroyed";
    case Kind::Focused: return "focused";
    case Kind::ScaleFactorChanged: return "scale-factor-changed";
    case Kind::ThemeChanged: return "theme-changed";
    case Kind::DragEnter: return "drag-enter";
    case Kind::DragOver: return "drag-over";
    case Kind::DragDrop: return "drag-drop";
    case Kind::DragLeave: return "drag-leave";
  }
  return "?";
}

void print_event(const trellis::Window& window, const trellis::WindowEvent& event) {
  std::printf("%s %s\n", window.label().c_str(), event_name(event.kind));
  std::fflush(stdout);
}

}  // namespace

int main() {
  auto builder = trellis::Builder::prepare();
  builder.setup(quarmo::setup_app);
  builder.on_window_event(quarmo::handle_window_event);
  builder.on_window_event(print_event);
  try {
    std::move(builder).run(quarmo::build_on_manifest_thread(quarmo::AssetTable{}));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window-events-probe: %s\n", error.what());
    return 101;
  }
  return 0;
}
