/*
 * Lets the kernel choose a port by binding a listening socket to port 0, then asks the socket
 * which number it got. Each step depends on the one before, and a failure at any of them leaves by
 * exception.
 */
#include "launcher/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "launcher/messages.h"
#include "launcher/os_error.h"
#include "launcher/socket_fd.h"

namespace quarmo {
namespace {

// Takes errno by value, so building the message cannot change the code it reports.
[[noreturn]] void fail_no_port(int errnum) {
  throw std::runtime_error(std::string(MSG_NO_LOCAL_PORT) + ": " + describe_os_error(errnum));
}

}  // namespace

std::uint16_t pick_free_port() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(0);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the literal 127.0.0.1, no name lookup

  SocketFd listener(::socket(AF_INET, STREAM_SOCKET_TYPE, 0));
  if (!listener.valid()) fail_no_port(errno);
  // Marks the descriptor close-on-exec, so a program started meanwhile does not inherit the
  // listener.
  if (::ioctl(listener.get(), FIOCLEX) != 0) fail_no_port(errno);
#ifdef SO_NOSIGPIPE
  const int one_nosigpipe = 1;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_NOSIGPIPE, &one_nosigpipe, sizeof(int)) != 0)
    fail_no_port(errno);
#endif
  const int one = 1;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    fail_no_port(errno);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    fail_no_port(errno);
  if (::listen(listener.get(), 128) != 0) fail_no_port(errno);

  // Large enough for either address family; the family field then decides how the bytes are read.
  sockaddr_storage bound;
  std::memset(&bound, 0, sizeof bound);
  socklen_t length = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
    throw std::runtime_error(describe_os_error(errno));

  // The length test makes sure the kernel filled in the whole structure before the port is read
  // from it.
  if (bound.ss_family == AF_INET && length >= sizeof(sockaddr_in))
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  if (bound.ss_family == AF_INET6 && length >= sizeof(sockaddr_in6))
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
  throw std::runtime_error("invalid socket address family: " + std::to_string(bound.ss_family));
}

}  // namespace quarmo
