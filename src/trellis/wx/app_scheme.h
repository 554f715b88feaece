// The shell's own scheme, "quarmo": the asset table served to every web view.
#pragma once

#include "trellis/manifest.h"

typedef struct _WebKitWebView WebKitWebView;

namespace trellis::toolkit {

// Registers the scheme once for the whole process, before the first web view exists. It is
// registered with WebKit's default context directly rather than per web view through wx, so
// that no request can reach a web view that is already gone. `assets` may be null (every
// request is then not found) and must outlive the process's web views.
void serve_app_scheme(const Assets* assets);

// Gives the web view's pages at the shell's own address the look of an application, not of a
// document: their text cannot be selected and the pointer stays the arrow. Pages elsewhere
// are left as they are.
void style_app_pages(WebKitWebView* view);

}  // namespace trellis::toolkit
