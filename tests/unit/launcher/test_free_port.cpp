// The free loopback port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "launcher/free_port.h"

namespace quarmo {
namespace {

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(FreePort, IsNonZeroReleasedAndBindableAgain) {
  const std::size_t before = open_descriptors();
  const std::uint16_t port = pick_free_port();
  EXPECT_NE(port, 0);
  EXPECT_EQ(open_descriptors(), before);  // the listener is closed again

  // Nobody holds it: the backend can bind it as the stand-in does.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, 1), 0);
  ::close(fd);
}

// A process that may open no more descriptors cannot create the listener. Run in a child.
TEST(FreePort, FailedSocketReportsTheSystemsError) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string result;
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_NOFILE, &none);
    try {
      result = "port " + std::to_string(pick_free_port());
    } catch (const std::runtime_error& error) {
      result = error.what();
    }
    (void)!::write(out[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(out[0]);
  int status;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(result, "無法取得本機埠: Too many open files (os error 24)");
}

}  // namespace
}  // namespace quarmo
