// Finding the backend in the bundle, its mode, and its start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "launcher/child_process.h"

namespace quarmo {

// The first regular file (links followed) among <resources>/backend/brevok-backend and
// <resources>/backend/brevok-backend/brevok-backend; nothing when neither is one.
std::optional<std::filesystem::path> find_backend_executable(
    const std::filesystem::path& resource_dir);

// Sets the file's whole mode to BACKEND_FILE_MODE if stat can read it. Reports nothing: a
// backend that cannot be changed may still start, and the start reports what matters.
void set_backend_mode(const std::filesystem::path& executable);

// An errno value from a start that failed.
struct SpawnError {
  int errnum;
};

// Starts `executable` directly (no shell, no PATH search) with the one argument `port` in
// decimal, in the executable's folder, with the environment the shell was started with
// (trellis::program_environment) and its standard streams, SIGPIPE at its default disposition
// and no signal blocked. No other descriptor reaches it.
std::variant<ChildProcess, SpawnError> spawn_backend(const std::filesystem::path& executable,
                                                     std::uint16_t port);

// MSG_BACKEND_SPAWN_FAILED followed by the error's text.
std::string spawn_failure_message(const SpawnError& error);

}  // namespace quarmo
