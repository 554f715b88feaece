// One line on standard error.
#pragma once

#include <string_view>

namespace quarmo {

// Writes `text` and a line feed to standard error as one write (retried only for what a
// partial or interrupted write left over), so lines from two threads never interleave.
void write_stderr_line(std::string_view text);

}  // namespace quarmo
