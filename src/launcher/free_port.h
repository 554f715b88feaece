// A free TCP port on the loopback address, as the operating system assigns it.
#pragma once

#include <cstdint>

namespace quarmo {

// Binds a listener to 127.0.0.1 port 0, reads the port the system gave it and closes it.
// Throws std::runtime_error on failure: MSG_NO_LOCAL_PORT, ": " and the OS error when the
// listener cannot be created, configured, bound or put to listening; a description of the
// error when its address cannot be read or is no Internet address. Never returns 0.
std::uint16_t pick_free_port();

}  // namespace quarmo
