/*
 * Moves ownership of a child's descriptors between handles so that each is closed once: both moves
 * empty the source's optionals, and close_fd, shared by assignment and destructor, skips an absent
 * one.
 */
#include "launcher/child_process.h"

#include <unistd.h>

#include <utility>

namespace quarmo {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(other.pid),
      wait_status(std::exchange(other.wait_status, std::nullopt)),
      stdin_fd(std::exchange(other.stdin_fd, std::nullopt)),
      stdout_fd(std::exchange(other.stdout_fd, std::nullopt)),
      stderr_fd(std::exchange(other.stderr_fd, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // Without this test a self-move would close the handle's own descriptors and lose them.
  if (this != &other) {
    close_fd(stdin_fd);
    close_fd(stdout_fd);
    close_fd(stderr_fd);
    // Copied, not cleared: the source keeps its pid.
    pid = other.pid;
    wait_status = std::exchange(other.wait_status, std::nullopt);
    stdin_fd = std::exchange(other.stdin_fd, std::nullopt);
    stdout_fd = std::exchange(other.stdout_fd, std::nullopt);
    stderr_fd = std::exchange(other.stderr_fd, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  close_fd(stdin_fd);
  close_fd(stdout_fd);
  close_fd(stderr_fd);
}

void ChildProcess::close_fd(std::optional<int>& fd) {
  if (fd) ::close(*fd);
  fd.reset();
}

}  // namespace quarmo
