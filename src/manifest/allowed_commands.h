// The allowed-command table: the 92 core default commands, granted to local content in the
// windows "main" and "splash".
#pragma once

#include "trellis/manifest.h"

namespace quarmo {

// Throws trellis::Error when a window pattern does not compile.
trellis::CommandTable build_allowed_command_table();

}  // namespace quarmo
