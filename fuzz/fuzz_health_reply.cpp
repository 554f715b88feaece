// The health probe's verdict on a reply, and the UTF-8 rule under it: any bytes a backend (or
// anything else on its port) may send.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "launcher/health.h"
#include "launcher/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  const bool valid = quarmo::is_valid_utf8(reply);
  const std::string repaired = quarmo::to_valid_utf8(reply);
  // The repair leaves valid text alone, changes every invalid one, and always yields valid
  // text, at most three bytes (U+FFFD) per byte it replaces.
  if (valid != (repaired == reply)) std::abort();
  if (!quarmo::is_valid_utf8(repaired)) std::abort();
  if (repaired.size() > 3 * reply.size()) std::abort();

  // Ready needs both the marker and valid text; a reply that is not valid UTF-8 counts as empty.
  const bool ready = quarmo::reply_is_ready(reply);
  const bool marker = reply.find(" 200 ") != std::string_view::npos;
  if (ready != (valid && marker)) std::abort();
  return 0;
}
