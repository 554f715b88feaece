#include "launcher/backend_state.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

namespace quarmo {

void register_backend(const trellis::AppHandle& app, ChildProcess child) {
  (void)app.manage(BackendState(std::move(child)));
}

void kill_backend(const trellis::AppHandle& app) {
  // The registry's lock is held only inside try_state; the record stays at its address.
  BackendState* state = app.try_state<BackendState>();
  if (state == nullptr) return;

  std::lock_guard<std::mutex> lock(state->mutex);
  std::optional<ChildProcess> taken = std::exchange(state->child, std::nullopt);
  if (!taken) return;
  ChildProcess& child = *taken;

  // Nothing else reaps this pid, so it still names our child even if it has exited. A handle
  // without a process id (a default one holds -1) names no child: kill(-1) would reach every
  // process of the user, kill(0) our whole group, and waitpid on either any child of ours.
  const bool running = !child.wait_status && child.pid > 0;
  if (running) (void)::kill(child.pid, SIGKILL);
  ChildProcess::close_fd(child.stdin_fd);
  if (running) {
    int status = 0;
    pid_t rc;
    while ((rc = ::waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (rc == child.pid) child.wait_status = status;
  }
  ChildProcess::close_fd(child.stdout_fd);
  ChildProcess::close_fd(child.stderr_fd);
}

}  // namespace quarmo
