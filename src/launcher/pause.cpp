/*
 * Sleeps by splitting the duration into the whole seconds and leftover nanoseconds that nanosleep
 * takes: 400ms becomes 0 s and 400000000 ns.
 */
#include "launcher/pause.h"

#include <time.h>

#include <cerrno>

namespace quarmo {

void pause_for(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec left{static_cast<time_t>(seconds.count()),
                static_cast<long>((duration - seconds).count())};
  timespec remaining{};
  while (::nanosleep(&left, &remaining) != 0 && errno == EINTR) left = remaining;
}

}  // namespace quarmo
