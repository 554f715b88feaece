/*
 * Formats an error number as valid UTF-8 text; for 2 it ends in "(os error 2)".
 */
#include "launcher/os_error.h"

#include "launcher/utf8.h"
#include "trellis/platform.h"

namespace quarmo {

std::string describe_os_error(int errnum) {
  return to_valid_utf8(trellis::platform::error_description(errnum)) + " (os error " +
         std::to_string(errnum) + ")";
}

}  // namespace quarmo
