// quarmo-desktop: the desktop shell of Quarmo.
//
// Start-up, in order: prepare the window shell's builder, register the two hooks of the
// launcher, build the compiled-in manifest on its own 8 MiB thread, then hand both to the
// shell's run, which owns the main thread from then on and ends the process itself.
//
// The program has no options: the arguments are never read.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "launcher/setup.h"
#include "launcher/window_events.h"
#include "manifest/app_manifest.h"
#include "manifest/asset_table.h"
#include "manifest/manifest_thread.h"
#include "trellis/builder.h"

namespace {

// "trellis" + " 啟動失敗"; the shell's description of the error follows after ": ".
constexpr const char* MSG_STARTUP_FAILED = "trellis 啟動失敗";

}  // namespace

int main() {
  auto builder = trellis::Builder::prepare();
  builder.setup(quarmo::setup_app);
  builder.on_window_event(quarmo::handle_window_event);

  quarmo::AssetTable assets;
  trellis::AppManifest manifest = quarmo::build_on_manifest_thread(std::move(assets));

  try {
    std::move(builder).run(std::move(manifest));
  } catch (const std::bad_alloc&) {
    std::abort();  // no start-up failure of the shell: the process is out of memory
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", MSG_STARTUP_FAILED, error.what());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return 0;
}
