// The error display's script around any message: the system's error text becomes part of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "launcher/error_display.h"

namespace {

constexpr std::string_view HEAD =
    "document.body.innerHTML = '<div style=\"font-family:sans-serif;padding:2em;text-align:center\">";
constexpr std::string_view TAIL = "</div>'";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const std::string script = quarmo::error_script(message);

  if (!std::string_view(script).starts_with(HEAD) || !std::string_view(script).ends_with(TAIL))
    std::abort();
  if (script.size() < HEAD.size() + TAIL.size()) std::abort();
  const std::string_view body =
      std::string_view(script).substr(HEAD.size(), script.size() - HEAD.size() - TAIL.size());

  // Every quote of the message, and nothing else, gets a backslash before it: undoing that
  // gives the message back.
  std::string undone;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\'') std::abort();  // a quote without its backslash
    if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '\'') {
      undone += '\'';
      ++i;
    } else {
      undone += body[i];
    }
  }
  if (undone != message) std::abort();
  return 0;
}
