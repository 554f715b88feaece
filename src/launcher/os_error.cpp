#include "launcher/os_error.h"

#include <cstring>

#include "launcher/utf8.h"

namespace quarmo {
namespace {

// strerror_r comes in two forms: the XSI one returns a status and fills the buffer, the GNU
// one returns the text (which may not be the buffer). Overloads pick whichever we got.
[[maybe_unused]] const char* error_text(int status, const char* buffer) {
  return status == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_text(const char* text, const char*) { return text; }

}  // namespace

std::string describe_os_error(int errnum) {
  char buffer[256] = {};
  const char* text = error_text(strerror_r(errnum, buffer, sizeof buffer), buffer);
  return to_valid_utf8(text) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace quarmo
