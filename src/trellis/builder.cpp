// The builder's defaults. run() lives with the toolkit backend (wx/run.cpp).

#include "trellis/builder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trellis {

Builder Builder::prepare() {
  // A write to a closed pipe (standard error among them) fails with EPIPE instead of ending
  // the shell, so every report still goes as far as it can and the shell ends as it means to.
  // The programs the shell starts get SIGPIPE at its default again.
  ::signal(SIGPIPE, SIG_IGN);

  Builder builder;
  // The key proves that a page message comes from a script this run injected; without real
  // randomness there is no such proof, so there is no run.
  if (::getentropy(builder.key_.data(), builder.key_.size()) != 0) {
    const int error = errno;
    std::fprintf(stderr, "trellis: cannot draw the message key from the system: %s (os error %d)\n",
                 std::strerror(error), error);
    std::fflush(stderr);
    ::_exit(101);
  }
  return builder;
}

}  // namespace trellis
