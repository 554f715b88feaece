// failure-probe: a trellis application whose own code fails inside the event loop, for the
// tests of what the shell makes of such failures.
//
//   failure-probe setup|listener memory|error
//
// Opens one window "Failure probe" on about:blank. With "setup" the set-up hook throws; with
// "listener" a window-event listener throws at every event. "memory" throws std::bad_alloc,
// as a failed allocation does; "error" throws trellis::Error("probe failure").

#include <cstdio>
#include <new>
#include <string>

#include "trellis/builder.h"
#include "trellis/error.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  if (what == "memory") throw std::bad_alloc();
  throw trellis::Error("probe failure");
}

trellis::AppManifest probe_manifest() {
  trellis::AppManifest manifest;
  manifest.package.name = "Failure probe";
  manifest.package.version = trellis::Version::parse("1.0.0");
  trellis::WindowDefinition window;
  window.label = "probe";
  window.page = trellis::ExternalPage{"about:blank"};
  window.title = "Failure probe";
  window.width = 300;
  window.height = 200;
  manifest.settings.app.windows.push_back(window);
  return manifest;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string where = argc > 2 ? argv[1] : "", what = argc > 2 ? argv[2] : "";
  if ((where != "setup" && where != "listener") || (what != "memory" && what != "error")) {
    std::fprintf(stderr, "usage: failure-probe setup|listener memory|error\n");
    return 2;
  }
  auto builder = trellis::Builder::prepare();
  if (where == "setup") builder.setup([what](trellis::AppHandle&) { fail(what); });
  if (where == "listener") {
    builder.on_window_event([what](const trellis::Window&, const trellis::WindowEvent&) { fail(what); });
  }
  std::move(builder).run(probe_manifest());
}
