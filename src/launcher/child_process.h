// The handle of the backend child process, as the spawn returns it.
#pragma once

#include <sys/types.h>

#include <optional>

namespace quarmo {

// Move-only. Destroying a handle closes the stream descriptors it still holds; it neither
// signals nor waits for the child. The backend inherits the shell's streams, so all three
// descriptors are absent in this program.
struct ChildProcess {
  pid_t pid = -1;
  std::optional<int> wait_status;  // present once the child has been reaped
  std::optional<int> stdin_fd, stdout_fd, stderr_fd;

  ChildProcess() = default;
  explicit ChildProcess(pid_t id) : pid(id) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Closes a descriptor if present and marks it absent.
  static void close_fd(std::optional<int>& fd);
};

}  // namespace quarmo
