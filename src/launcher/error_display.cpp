/*
 * Reports a fatal message on stderr first, then on the splash page through a generated script, and
 * ends the process after a pause. The stderr line needs no window, so the message gets out even
 * when the splash is gone.
 */
#include "launcher/error_display.h"

#include <unistd.h>

#include <cstdio>

#include "launcher/pause.h"
#include "launcher/stderr_line.h"

namespace quarmo {
namespace {

constexpr std::string_view SCRIPT_HEAD =
    "document.body.innerHTML = '<div style=\"font-family:sans-serif;padding:2em;"
    "text-align:center\">";
constexpr std::string_view SCRIPT_TAIL = "</div>'";
static_assert(SCRIPT_HEAD.size() == 93);
static_assert(SCRIPT_TAIL.size() == 7);

constexpr int ERROR_EXIT_STATUS = 1;

}  // namespace

std::string error_script(std::string_view message) {
  std::string script(SCRIPT_HEAD);
  for (char c : message) {
    // For example, it's becomes it\'s, so the quote does not end the script's string literal.
    if (c == '\'') script.push_back('\\');
    script.push_back(c);
  }
  script.append(SCRIPT_TAIL);
  return script;
}

void show_error_and_exit(const trellis::AppHandle& app, std::string_view message,
                         std::chrono::nanoseconds delay) {
  write_stderr_line(std::string(ERROR_PREFIX) + std::string(message));

  if (auto splash = app.get_window(SPLASH_WINDOW_LABEL)) (void)splash->eval(error_script(message));

  pause_for(delay);

  if (app.request_exit(ERROR_EXIT_STATUS)) return;
  app.cleanup_before_exit();
  // _exit skips the stdio flush that exit would do.
  std::fflush(nullptr);
  ::_exit(ERROR_EXIT_STATUS);
}

}  // namespace quarmo
