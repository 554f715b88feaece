// The backend process record, its registration and the kill of the backend.
#pragma once

#include <mutex>
#include <optional>

#include "launcher/child_process.h"
#include "trellis/app.h"

namespace quarmo {

// The one piece of data the launcher thread and the main thread share: the backend's handle,
// present from the registration until the first kill takes it out, under a mutex.
struct BackendState {
  std::mutex mutex;
  std::optional<ChildProcess> child;

  explicit BackendState(ChildProcess process) : child(std::move(process)) {}
  // The registry moves the record into place before anyone can lock it; a moved record gets
  // a fresh, unlocked mutex.
  BackendState(BackendState&& other) noexcept : child(std::move(other.child)) {}
  BackendState& operator=(BackendState&&) = delete;
};

// Moves the child into a new record in the application's registry. A record already there is
// kept and the new one discarded (its child left running); the result is not needed.
void register_backend(const trellis::AppHandle& app, ChildProcess child);

// SIGKILLs and reaps the registered backend, once: the first call takes the child out of the
// record, later or concurrent calls find it empty (a concurrent one returns only after the
// first has reaped). Without a record it does nothing; a handle without a process id (0 or
// less) is taken out, never signalled or waited for. From any thread; reports nothing.
void kill_backend(const trellis::AppHandle& app);

}  // namespace quarmo
