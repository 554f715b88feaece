// Sleeping on the calling thread for a whole duration.
#pragma once

#include <chrono>

namespace quarmo {

// Sleeps `duration` with nanosleep; an interruption (EINTR) goes on for the time that remains.
void pause_for(std::chrono::nanoseconds duration);

}  // namespace quarmo
