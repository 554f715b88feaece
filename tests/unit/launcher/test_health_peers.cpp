// The health probe against hostile local peers on the backend's port: silent, never
// accepting, trickling, streaming without end, resetting. Whatever the peer does, the probe
// returns, reads no more than its bound, closes its connection and decides from the bytes
// it read. SIGPIPE keeps its default here, so a send into a reset connection that raised it
// would end this test process.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/health.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace std::chrono_literals;
using quarmo::testing::eventually;

constexpr auto READ_TIMEOUT = std::chrono::microseconds(300ms);

// What a peer does with one accepted connection. Drain: the peer then waits for the probe to
// close the connection. Closed: the behaviour has closed (or reset) it itself.
enum class After { Drain, Closed };
using Behaviour = std::function<After(int fd)>;

// Sends all of `data`; false once the probe has gone (never raises SIGPIPE in the peer).
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void read_request(int fd) {
  std::string request;
  char buffer[512];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
}

// Closes with an RST instead of a FIN.
void reset(int fd) {
  const linger abort_close{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
  ::close(fd);
}

class HostilePeer {
 public:
  // With `accepting` false the peer listens but never accepts: connections wait in the
  // backlog, where the kernel completes them.
  explicit HostilePeer(Behaviour behaviour, bool accepting = true)
      : behaviour_(std::move(behaviour)) {
    listener_ = testing::loopback_listener(port_);
    if (accepting) acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~HostilePeer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& t : workers_) t.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  // Connections that the probe has not closed yet, as far as the peer can tell.
  int open() const { return open_; }

 private:
  void accept_loop() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++connections_;
      ++open_;
      std::lock_guard<std::mutex> lock(mutex_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    if (behaviour_(fd) == After::Drain) {
      char buffer[4096];
      while (!stopping_) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) == 0) continue;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
      }
      ::close(fd);
    }
    --open_;
  }

  Behaviour behaviour_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::atomic<int> connections_{0}, open_{0};
  std::atomic<bool> stopping_{false};
};

const std::string OK_HEAD = "HTTP/1.0 200 OK\r\n\r\n";

// Sends `head`, then filler until `total` bytes are out, then `tail` again and again until the
// probe closes the connection. It gives up after 32 times the probe's bound, far past what
// the kernel's buffers hold, so a probe without a bound fails these cases instead of hanging.
Behaviour endless(std::string head, std::size_t total, std::string tail) {
  return [=](int fd) {
    read_request(fd);
    if (!send_all(fd, head)) return After::Drain;
    std::string filler(total > head.size() ? total - head.size() : 0, 'x');
    if (!send_all(fd, filler)) return After::Drain;
    std::string block;
    while (block.size() < 4096) block += tail;
    for (std::size_t sent = 0; sent < 32 * HEALTH_REPLY_LIMIT && send_all(fd, block);)
      sent += block.size();
    return After::Drain;
  };
}

// Sends `text` one byte at a time, `gap` apart, then closes.
Behaviour trickle(std::string text, std::chrono::milliseconds gap) {
  return [=](int fd) {
    read_request(fd);
    for (char c : text) {
      std::this_thread::sleep_for(gap);
      if (!send_all(fd, std::string_view(&c, 1))) break;
    }
    ::close(fd);
    return After::Closed;
  };
}

struct PeerCase {
  const char* name;
  Behaviour behaviour;
  bool ready;
};

// gtest prints the parameter as its name, not as a dump of its bytes.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class HostilePeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(HostilePeers, TheProbeReturnsClosesAndDecidesFromWhatItRead) {
  HostilePeer peer(GetParam().behaviour);
  EXPECT_EQ(probe_health_once(peer.port(), READ_TIMEOUT), GetParam().ready);
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_TRUE(eventually([&] { return peer.open() == 0; }))
      << "the probe left its connection open";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HostilePeers,
    ::testing::Values(
        PeerCase{"SilentAndKeepsTheConnection",
                 [](int fd) {
                   read_request(fd);
                   return After::Drain;
                 },
                 false},
        PeerCase{"ClosesWithoutReadingOrAnswering",
                 [](int fd) {
                   ::close(fd);
                   return After::Closed;
                 },
                 false},
        // Each byte comes within the receive time-out, so the read goes on to the close.
        PeerCase{"TricklesTheMarkerByteByByte", trickle(OK_HEAD, 20ms), true},
        // A pause longer than the time-out ends the read; what came later is not seen.
        PeerCase{"TricklesButPausesPastTheTimeout",
                 [](int fd) {
                   read_request(fd);
                   send_all(fd, "HTTP/1.0");
                   std::this_thread::sleep_for(3 * READ_TIMEOUT);
                   send_all(fd, " 200 OK\r\n\r\n");
                   return After::Drain;
                 },
                 false},
        PeerCase{"StreamsWithoutEndAfterTheMarker", endless(OK_HEAD, 0, "x"),
                 true},
        // The marker starts exactly at the bound: had the probe read one byte more than its
        // bound, it would have found it.
        PeerCase{"StreamsWithoutEndTheMarkerOnlyPastTheBound",
                 endless("HTTP/1.0 503 Busy\r\n\r\n", HEALTH_REPLY_LIMIT, " 200 "), false},
        PeerCase{"StreamsInvalidUtf8WithoutEnd", endless(OK_HEAD, 0, "\xff\xfe"), false},
        PeerCase{"ResetsAtOnce",
                 [](int fd) {
                   reset(fd);
                   return After::Closed;
                 },
                 false},
        PeerCase{"ResetsInsteadOfAnswering",
                 [](int fd) {
                   read_request(fd);
                   reset(fd);
                   return After::Closed;
                 },
                 false},
        // The bytes that came before the reset are the reply, like any other.
        PeerCase{"AnswersThenResets",
                 [](int fd) {
                   read_request(fd);
                   send_all(fd, OK_HEAD);
                   reset(fd);
                   return After::Closed;
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostilePeer, AListenerThatNeverAcceptsIsNotReady) {
  HostilePeer peer(nullptr, /*accepting=*/false);  // the kernel completes the connection
  EXPECT_FALSE(probe_health_once(peer.port(), READ_TIMEOUT));
}

// The wait ends the way the probe's Parts say for a backend that never answers right: not
// ready once the deadline has passed, with no connection left open.
TEST(HostilePeer, WaitForHealthEndsNotReadyAtTheDeadline) {
  const std::vector<std::pair<const char*, Behaviour>> peers{
      {"silent", [](int fd) { read_request(fd); return After::Drain; }},
      {"endless", endless("HTTP/1.0 503 Busy\r\n\r\n", 0, "x")},
      {"resetting", [](int fd) { read_request(fd); reset(fd); return After::Closed; }},
  };
  for (const auto& [name, behaviour] : peers) {
    SCOPED_TRACE(name);
    HostilePeer peer(behaviour);
    EXPECT_FALSE(wait_for_health(peer.port(), HealthTiming{800ms, 100ms, READ_TIMEOUT}));
    EXPECT_GE(peer.connections(), 1);
    EXPECT_TRUE(eventually([&] { return peer.open() == 0; }));
  }
}

}  // namespace
}  // namespace quarmo
