// A socket descriptor closed on every way out of the scope that owns it.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

namespace quarmo {

// The socket type for every socket the launcher opens. The web view starts helper processes
// from the main thread at any time, so where the system can mark the descriptor close-on-exec
// as it is created, it does; the explicit FIOCLEX that follows each creation stays, for
// systems that cannot.
#ifdef SOCK_CLOEXEC
inline constexpr int STREAM_SOCKET_TYPE = SOCK_STREAM | SOCK_CLOEXEC;
#else
inline constexpr int STREAM_SOCKET_TYPE = SOCK_STREAM;
#endif

class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace quarmo
