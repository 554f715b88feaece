// Where the application bundle keeps its resources.
#pragma once

#include <filesystem>

#include "trellis/error.h"

namespace trellis {

// The canonical, absolute "../Resources" beside the folder of the running executable's real
// path (the bundle layout: Contents/MacOS/<exe> and Contents/Resources). Throws trellis::Error
// when the executable's path cannot be read or that place is not a directory.
std::filesystem::path bundle_resource_dir();

// The same rule for a given executable path (already resolved); exposed for tests.
std::filesystem::path resource_dir_beside(const std::filesystem::path& executable);

}  // namespace trellis
