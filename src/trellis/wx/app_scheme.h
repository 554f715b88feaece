// The shell's own scheme, "quarmo": the asset table served to every web view.
#pragma once

#include "trellis/manifest.h"

namespace trellis::toolkit {

// Registers the scheme once for the whole process, before the first web view exists. It is
// registered with WebKit's default context directly rather than per web view through wx, so
// that no request can reach a web view that is already gone. `assets` may be null (every
// request is then not found) and must outlive the process's web views.
void serve_app_scheme(const Assets* assets);

}  // namespace trellis::toolkit
