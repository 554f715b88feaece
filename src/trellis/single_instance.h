// One running instance per application, as the platform's launcher gives it on macOS: while an
// application runs, another start of the same application brings the running one forward and
// ends, instead of running beside it on the same data.
//
// Linux has no launcher that does this, so the shell keeps the service itself, in the user's
// runtime directory (a directory of that user's alone): per application, a lock file that the
// running instance holds with flock, and a Unix socket beside it on which the running instance
// answers one fixed request, "raise". The kernel drops a flock when the holder ends, however
// it ends, so an instance that died never keeps the application from starting; a socket file
// it left behind is replaced by the next first instance. Every descriptor here is
// close-on-exec: nothing the shell starts inherits the lock or the listener.
//
// No toolkit: the caller decides what "raise" does. POSIX with Linux's own calls (SO_PEERCRED,
// accept4, eventfd): on macOS the system's launcher gives the service itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "trellis/error.h"

namespace trellis {

class SingleInstance {
 public:
  enum class Role {
    First,   // this process is the application's instance; serve() answers later starts
    Second,  // another instance runs and was asked to come forward: start nothing
    Alone,   // the service cannot be used here (see problem()): run without it
  };

  // How long a second start waits for the running instance's answer before it gives up.
  static constexpr std::chrono::milliseconds kAnswerWait{5000};

  // Claims the application named `application` (any text; the running executable's
  // canonical path, see running_application()) in `dir`, which must be private to the user
  // (see check_private_dir). When another live process holds the application, asks it to
  // come forward and waits up to `answer_wait` for its answer; an instance that is ending
  // meanwhile gives its place to this one. Never throws: a failure gives Role::Alone.
  static SingleInstance claim(const std::filesystem::path& dir, std::string_view application,
                              std::chrono::milliseconds answer_wait = kAnswerWait);

  // The claim for the running executable in the user's runtime directory.
  static SingleInstance claim_for_this_process();

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();  // withdraw()

  Role role() const { return role_; }
  // Why the service could not be used (Alone), or why a running instance did not answer
  // (Second); empty otherwise.
  const std::string& problem() const { return problem_; }

  // First only (else nothing): from now on, on a thread of its own, answers each request of a
  // later start by calling `on_raise` on that thread. Only a connection of the same user that
  // sends exactly the raise request and then ends its side counts; anything else is closed
  // unanswered and does nothing.
  void serve(std::function<void()> on_raise);

  // Stops answering, removes the socket and releases the application. Later starts then
  // become the first instance. Called when the event loop has ended.
  void withdraw();

 private:
  struct Held;
  SingleInstance(Role role, std::string problem, std::unique_ptr<Held> held);

  Role role_;
  std::string problem_;
  std::unique_ptr<Held> held_;
};

// Throws trellis::Error, saying why, unless `dir` is a directory itself (not a symbolic link),
// owned by the effective user and closed to group and others.
void check_private_dir(const std::filesystem::path& dir);

// The user's runtime directory: $XDG_RUNTIME_DIR when it passes check_private_dir, else
// /tmp/trellis-<uid>, made with mode 0700 if missing and checked the same way. Throws
// trellis::Error when neither will do.
std::filesystem::path user_runtime_dir();

// What names this application to the service: the running executable's canonical path. So
// another bundle (another folder) is another application, and every way of starting the same
// executable is the same one. Throws trellis::Error when the path cannot be read.
std::string running_application();

}  // namespace trellis
