#include "trellis/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

#include "trellis/failure.h"
#include "trellis/platform.h"

namespace trellis {

namespace {

// The whole conversation: a later start sends the request and ends its side; the running
// instance acts on it and answers. Nothing else is ever read or acted on.
constexpr std::string_view kRaise = "raise\n";
constexpr std::string_view kDone = "ok\n";
// A connection that has not sent its request by then is dropped.
constexpr std::chrono::milliseconds kRequestWait{1000};
// A second start tries again this often while the running instance is starting or ending.
constexpr std::chrono::milliseconds kRetryPause{20};

using Clock = std::chrono::steady_clock;

std::string os_failure(const std::string& what, int error) {
  return what + ": " + platform::error_description(error) + " (os error " + std::to_string(error) + ")";
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The application's name folded (FNV-1a, 64 bits) into a file name short enough for a socket
// address, whatever the length of the path it names.
std::string file_stem(std::string_view application) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : application) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "trellis-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

// The directory keeps other users out already; the kernel's word on the peer makes sure.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Reads what the peer sends until it ends its side. False when that is more than `limit`
// bytes, on a failure, at the deadline, or as soon as `wake` (if any) becomes readable.
bool read_to_end(int fd, std::size_t limit, Clock::time_point deadline, int wake,
                 std::string& text) {
  char buffer[64];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, wake >= 0 ? 2 : 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (wake >= 0 && fds[1].revents != 0)) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > limit) return false;
  }
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A later start's side: true when the running instance took the request.
bool ask_to_raise(const sockaddr_un& address, Clock::time_point deadline) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return false;
  // Refused or missing while the running instance is starting or ending: the caller retries.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;
  }
  if (!peer_is_this_user(fd.get()) || !send_all(fd.get(), kRaise)) return false;
  ::shutdown(fd.get(), SHUT_WR);
  std::string answer;
  return read_to_end(fd.get(), kDone.size(), deadline, -1, answer) && answer == kDone;
}

// The running instance's side, until `wake` becomes readable.
void answer_requests(int listener, int wake, const std::function<void()>& on_raise) {
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    Fd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) {
      // Out of descriptors or the like: do not spin on a listener that stays readable.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      continue;
    }
    if (!peer_is_this_user(client.get())) continue;
    std::string request;
    if (!read_to_end(client.get(), kRaise.size(), Clock::now() + kRequestWait, wake, request) ||
        request != kRaise) {
      continue;
    }
    try {
      on_raise();
    } catch (...) {
      (void)current_failure();  // out of memory ends the process; anything else is no raise
      continue;  // not taken: the later start finds out from the missing answer
    }
    send_all(client.get(), kDone);
  }
}

}  // namespace

// Declared in this order so that the lock goes last, after the socket is gone.
struct SingleInstance::Held {
  Fd lock;
  Fd listener;
  Fd wake;
  std::filesystem::path socket_path;
  std::thread server;
};

SingleInstance::SingleInstance(Role role, std::string problem, std::unique_ptr<Held> held)
    : role_(role), problem_(std::move(problem)), held_(std::move(held)) {}

SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;

SingleInstance& SingleInstance::operator=(SingleInstance&& other) noexcept {
  if (this != &other) {
    withdraw();
    role_ = other.role_;
    problem_ = std::move(other.problem_);
    held_ = std::move(other.held_);
  }
  return *this;
}

SingleInstance::~SingleInstance() { withdraw(); }

SingleInstance SingleInstance::claim(const std::filesystem::path& dir,
                                     std::string_view application,
                                     std::chrono::milliseconds answer_wait) {
  const auto alone = [](std::string problem) {
    return SingleInstance(Role::Alone, std::move(problem), nullptr);
  };
  const std::string stem = file_stem(application);
  const auto lock_path = dir / (stem + ".lock");
  auto held = std::make_unique<Held>();
  held->socket_path = dir / (stem + ".sock");
  sockaddr_un address;
  if (!socket_address(held->socket_path, address)) {
    return alone("the socket path " + held->socket_path.string() + " is too long");
  }
  held->lock.reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!held->lock) {
    const int error = errno;
    return alone(os_failure("cannot open " + lock_path.string(), error));
  }

  const auto deadline = Clock::now() + answer_wait;
  for (;;) {
    if (::flock(held->lock.get(), LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) return alone(os_failure("cannot lock " + lock_path.string(), error));
    // A live process holds the application.
    if (ask_to_raise(address, deadline)) return SingleInstance(Role::Second, {}, nullptr);
    if (Clock::now() >= deadline) {
      return SingleInstance(Role::Second, "the running instance did not answer the request to "
                                          "come forward", nullptr);
    }
    std::this_thread::sleep_for(kRetryPause);
  }

  // The application is this process's now. A socket file still there was left by an instance
  // that died; nobody else can bind one while the lock is held.
  ::unlink(held->socket_path.c_str());
  const auto unreachable = [&](const char* what) {
    const int error = errno;
    std::string problem = os_failure(std::string("later starts cannot reach this instance: ") +
                                         what + " " + held->socket_path.string(), error);
    return SingleInstance(Role::First, std::move(problem), std::move(held));
  };
  held->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!held->listener) return unreachable("socket");
  if (::bind(held->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
      0) {
    return unreachable("bind");
  }
  if (::listen(held->listener.get(), 16) != 0) return unreachable("listen");
  held->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!held->wake) return unreachable("eventfd");
  return SingleInstance(Role::First, {}, std::move(held));
}

SingleInstance SingleInstance::claim_for_this_process() {
  try {
    return claim(user_runtime_dir(), running_application());
  } catch (const std::exception& error) {
    return SingleInstance(Role::Alone, error.what(), nullptr);
  }
}

void SingleInstance::serve(std::function<void()> on_raise) {
  if (!held_ || !held_->wake || held_->server.joinable()) return;
  held_->server = std::thread([listener = held_->listener.get(), wake = held_->wake.get(),
                               on_raise = std::move(on_raise)] {
    answer_requests(listener, wake, on_raise);
  });
}

void SingleInstance::withdraw() {
  if (!held_) return;
  if (held_->server.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(held_->wake.get(), &one, sizeof one);
    held_->server.join();
  }
  // Still under the lock: no later instance has bound its own socket yet.
  if (held_->listener) ::unlink(held_->socket_path.c_str());
  held_.reset();
}

void check_private_dir(const std::filesystem::path& dir) {
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) {
    const int error = errno;
    throw Error(os_failure("cannot use " + dir.string(), error));
  }
  if (!S_ISDIR(info.st_mode)) throw Error(dir.string() + " is not a directory");
  if (info.st_uid != ::geteuid()) throw Error(dir.string() + " belongs to another user");
  if ((info.st_mode & 077) != 0) throw Error(dir.string() + " is open to other users");
}

std::filesystem::path user_runtime_dir() {
  std::string problems;
  // The platform's runtime directory, as the session sets it for every program of the user.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    try {
      check_private_dir(runtime);
      return runtime;
    } catch (const Error& error) {
      problems = std::string(error.what()) + "; ";
    }
  }
  const std::filesystem::path fallback = "/tmp/trellis-" + std::to_string(::geteuid());
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    throw Error(problems + os_failure("cannot make " + fallback.string(), error));
  }
  try {
    check_private_dir(fallback);
  } catch (const Error& error) {
    throw Error(problems + error.what());
  }
  return fallback;
}

std::string running_application() { return platform::executable_path().string(); }

}  // namespace trellis
