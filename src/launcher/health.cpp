/*
 * Polls a loopback port with one short HTTP exchange per attempt until a reply qualifies or the
 * deadline passes. wait_for_health owns the clock and the pauses, while probe_health_once opens a
 * fresh socket and takes it through connect, send and read. Failures inside an attempt come back
 * as false, so the loop simply tries again.
 */
#include "launcher/health.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "launcher/pause.h"
#include "launcher/socket_fd.h"
#include "launcher/utf8.h"

namespace quarmo {
namespace {

#ifdef CLOCK_UPTIME_RAW
constexpr clockid_t HEALTH_CLOCK = CLOCK_UPTIME_RAW;  // stops while the machine sleeps
#else
constexpr clockid_t HEALTH_CLOCK = CLOCK_MONOTONIC;
#endif

#ifdef MSG_NOSIGNAL
// With this flag, sending to a peer that has closed fails with EPIPE instead of raising SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;  // where SO_NOSIGPIPE does not exist
#else
constexpr int SEND_FLAGS = 0;
#endif

constexpr long NANOS_PER_SECOND = 1'000'000'000;

timespec now() {
  timespec t{};
  ::clock_gettime(HEALTH_CLOCK, &t);
  return t;
}

// Equal times count as reached.
bool not_before(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

timespec add_checked(timespec start, std::chrono::nanoseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  time_t sec;
  // Both parts are below one second, so a single carry is enough: 1.7 s plus 2.5 s gives 3 s and
  // 1,200,000,000 ns, which becomes 4 s and 200,000,000 ns.
  long nsec = start.tv_nsec + static_cast<long>((duration - seconds).count());
  if (__builtin_add_overflow(start.tv_sec, static_cast<time_t>(seconds.count()), &sec))
    throw std::overflow_error("overflow when adding duration to instant");
  if (nsec >= NANOS_PER_SECOND) {
    nsec -= NANOS_PER_SECOND;
    if (__builtin_add_overflow(sec, time_t{1}, &sec))
      throw std::overflow_error("overflow when adding duration to instant");
  }
  return timespec{sec, nsec};
}

bool connect_loopback(int fd, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    // A connect interrupted by a signal can still complete in the background; the repeated call
    // then reports EISCONN, which means success.
    if (errno == EISCONN) return true;
    if (errno != EINTR) return false;
  }
}

bool send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, SEND_FLAGS);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // send may accept only part of the data, so the next round starts after the bytes already
    // taken.
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_reply(int fd) {
  std::string reply;
  char chunk[16 * 1024];
  while (reply.size() < HEALTH_REPLY_LIMIT) {
    // Shrinks the last read so that the reply never exceeds the limit.
    const std::size_t room = std::min(sizeof chunk, HEALTH_REPLY_LIMIT - reply.size());
    const ssize_t n = ::recv(fd, chunk, room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // closed, failed or timed out: what arrived is the reply
    reply.append(chunk, static_cast<std::size_t>(n));
  }
  return reply;
}

}  // namespace

bool reply_is_ready(std::string_view reply) {
  return is_valid_utf8(reply) && reply.find(" 200 ") != std::string_view::npos;
}

std::string health_request(std::uint16_t port) {
  return "GET /health HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

bool probe_health_once(std::uint16_t port, std::chrono::microseconds read_timeout) {
  SocketFd socket(::socket(AF_INET, STREAM_SOCKET_TYPE, 0));
  if (!socket.valid()) return false;
  if (::ioctl(socket.get(), FIOCLEX) != 0) return false;
#ifdef SO_NOSIGPIPE
  const int one = 1;
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one) != 0) return false;
#endif
  if (!connect_loopback(socket.get(), port)) return false;

  // timeval wants whole seconds and the rest apart: 1,500,000 microseconds become 1 and 500,000.
  // The timeout bounds each recv, not the reply as a whole.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(read_timeout);
  timeval timeout{static_cast<time_t>(seconds.count()),
                  static_cast<suseconds_t>((read_timeout - seconds).count())};
  (void)::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  if (!send_all(socket.get(), health_request(port))) return false;
  return reply_is_ready(read_reply(socket.get()));
}

bool wait_for_health(std::uint16_t port, const HealthTiming& timing) {
  const timespec deadline = add_checked(now(), timing.deadline);
  for (;;) {
    // Tested before the probe, so a zero deadline returns false without connecting.
    if (not_before(now(), deadline)) return false;
    if (probe_health_once(port, timing.read_timeout)) return true;
    pause_for(timing.poll_interval);
  }
}

}  // namespace quarmo
