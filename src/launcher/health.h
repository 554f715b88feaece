// The health probe: "GET /health" on the backend's port until a reply contains " 200 ".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/messages.h"

namespace quarmo {

// The probe's timings. The program always uses the defaults; tests pass shorter ones.
struct HealthTiming {
  std::chrono::nanoseconds deadline = HEALTH_DEADLINE;
  std::chrono::nanoseconds poll_interval = HEALTH_POLL_INTERVAL;
  std::chrono::microseconds read_timeout = HEALTH_READ_TIMEOUT;
};

// A reply is read up to this many bytes; more cannot change a readiness that a bounded
// buffer could not show, and an endless stream must not exhaust memory.
inline constexpr std::size_t HEALTH_REPLY_LIMIT = 1 << 20;

// Whether a whole reply means ready: it is valid UTF-8 and contains " 200 " anywhere. A reply
// that is not valid UTF-8 counts as empty.
bool reply_is_ready(std::string_view reply);

// "GET /health HTTP/1.0\r\nHost: 127.0.0.1:<port>\r\n\r\n".
std::string health_request(std::uint16_t port);

// One attempt on a new connection: connect, send the request, read the reply until the peer
// closes, a receive fails or times out, or the limit is reached. Ready iff the reply is valid
// UTF-8 and contains " 200 ". Every failure is simply "not ready".
bool probe_health_once(std::uint16_t port, std::chrono::microseconds read_timeout);

// Probes at once, then after each failed attempt pauses `poll_interval` and probes again, as
// long as the monotonic clock is before the deadline (taken once, before the first attempt).
// An attempt under way when the deadline passes runs to its end. Throws std::overflow_error
// if the deadline cannot be represented.
bool wait_for_health(std::uint16_t port, const HealthTiming& timing = {});

}  // namespace quarmo
