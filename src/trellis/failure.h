// What the shell reports of a failure it catches at one of its own boundaries (the event
// loop, a window-event listener, a deferred call): the failure's description, or the end of
// the process when memory ran out.
#pragma once

#include <string>

namespace trellis {

// Call only inside a catch block. Returns the description of the failure being handled: the
// what() of a standard exception, a fixed text for anything else. A failed memory allocation
// is never reported and carried on from: it aborts the process here, on whichever thread.
std::string current_failure();

}  // namespace trellis
