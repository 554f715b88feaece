// How the shell turns what it is asked for into the windows it builds.
#pragma once

#include <string>

#include "trellis/app.h"
#include "trellis/manifest.h"

namespace trellis {

// The address a window's page loads from: an AppPage is served from the asset table under
// kAppOrigin ("loading.html" -> "quarmo://localhost/loading.html"); an ExternalPage is its URL.
std::string page_url(const WindowPage& page);

// The definition of a window that the program builds at run time: the request's label, external
// URL, title, inner size, minimum inner size and centring; every other property at the shell's
// default (decorated, resizable, shown and focused).
WindowDefinition definition_for(const WindowSpec& request);

}  // namespace trellis
