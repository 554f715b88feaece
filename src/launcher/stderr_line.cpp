/*
 * Joins the text and its line feed in one buffer before writing, resumes after a partial write,
 * and gives up silently on errors other than an interruption.
 */
#include "launcher/stderr_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quarmo {

void write_stderr_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere else to report it
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace quarmo
