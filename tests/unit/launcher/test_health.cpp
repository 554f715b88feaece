// The health probe against small in-test servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/free_port.h"
#include "launcher/health.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace std::chrono_literals;

// Accepts connections on 127.0.0.1 and answers each with the same bytes: after `delay`, it
// sends `reply`, then either closes or keeps the connection until the client closes it.
class ReplyServer {
 public:
  struct Options {
    std::string reply;
    bool keep_open = false;
    std::chrono::milliseconds delay{0};
    std::size_t repeat_body = 0;  // then sends `tail` this many times (a long stream)
    std::string tail;
    std::string trailer;  // and this last
  };

  explicit ReplyServer(Options options) : options_(std::move(options)) {
    listener_ = testing::loopback_listener(port_);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~ReplyServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++connections_;
      workers_.emplace_back([this, fd] { answer(fd); });
    }
  }

  void answer(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    std::this_thread::sleep_for(options_.delay);
    bool open = send_all(fd, options_.reply);
    for (std::size_t i = 0; open && i < options_.repeat_body; ++i) open = send_all(fd, options_.tail);
    if (open) send_all(fd, options_.trailer);
    if (options_.keep_open) {
      while (!stopping_ && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
    }
    ::close(fd);
  }

  static bool send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  Options options_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

constexpr auto SHORT_READ = std::chrono::microseconds(300ms);

struct ReplyCase {
  const char* name;
  ReplyServer::Options server;
  bool ready;
};

// gtest prints the parameter as its name, not as a dump of its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class HealthReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HealthReply, DecidesReadinessFromTheWholeReply) {
  ReplyServer server(GetParam().server);
  EXPECT_EQ(probe_health_once(server.port(), SHORT_READ), GetParam().ready);
  EXPECT_EQ(server.connections(), 1);
}

const std::string OK = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok";

INSTANTIATE_TEST_SUITE_P(
    Replies, HealthReply,
    ::testing::Values(
        ReplyCase{"ReasonPhraseThenClose", {OK}, true},
        ReplyCase{"ReasonPhraseKeptOpenEndsByReadTimeout", {OK, true}, true},
        ReplyCase{"StatusWithoutReasonPhrase", {"HTTP/1.0 200\r\n\r\n"}, false},
        ReplyCase{"MarkerInTheBodyOfA503", {"HTTP/1.0 503 Busy\r\n\r\nstatus 200 ok"}, true},
        ReplyCase{"InvalidUtf8AfterA200", {"HTTP/1.0 200 OK\r\n\r\nok \xff"}, false},
        ReplyCase{"MultiByteCharacterCutByTheTimeout",
                  {"HTTP/1.0 200 OK\r\n\r\n\xe5\xb0", true}, false},
        ReplyCase{"ChineseTextIsValid", {"HTTP/1.0 200 OK\r\n\r\n就緒"}, true},
        ReplyCase{"EmptyReply", {""}, false},
        // Endless-looking streams are read up to the bound and no further.
        ReplyCase{"LongStreamWithTheMarkerFirst",
                  {"HTTP/1.0 200 OK\r\n\r\n", false, 0ms, 3 << 10, std::string(1024, 'x')}, true},
        ReplyCase{"MarkerOnlyPastTheBound",
                  {"HTTP/1.0 503 Busy\r\n\r\n", false, 0ms, 1 << 10, std::string(1024, 'x'), " 200 "},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HealthProbe, SendsTheMinimalRequestWithTheHostAndPort) {
  ReplyServer server({OK});
  ASSERT_TRUE(probe_health_once(server.port(), SHORT_READ));
  const std::string expected =
      "GET /health HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
  EXPECT_EQ(server.requests(), std::vector<std::string>{expected});
  EXPECT_EQ(health_request(49152).size(), 47u);
}

TEST(HealthProbe, TheSameStreamWithinTheBoundIsReady) {
  // MarkerOnlyPastTheBound is not ready because of the bound alone.
  ReplyServer server({"HTTP/1.0 503 Busy\r\n\r\n", false, 0ms, 16, std::string(1024, 'x'), " 200 "});
  EXPECT_TRUE(probe_health_once(server.port(), SHORT_READ));
}

TEST(HealthProbe, NoListenerIsNotReady) {
  const std::uint16_t port = pick_free_port();  // closed again: connections are refused
  EXPECT_FALSE(probe_health_once(port, SHORT_READ));
}

HealthTiming timing(std::chrono::milliseconds deadline, std::chrono::milliseconds interval) {
  return HealthTiming{deadline, interval, SHORT_READ};
}

TEST(WaitForHealth, ReadyAtTheFirstAttempt) {
  ReplyServer server({OK});
  EXPECT_TRUE(wait_for_health(server.port(), timing(5s, 400ms)));
  EXPECT_EQ(server.connections(), 1);
}

TEST(WaitForHealth, NoListenerIsNotReadyAtTheDeadline) {
  EXPECT_FALSE(wait_for_health(pick_free_port(), timing(300ms, 100ms)));
}

TEST(WaitForHealth, RetriesEveryIntervalUntilTheDeadline) {
  // Each attempt gets an answer without the marker; pauses are never shorter than the
  // interval, so 1 s at 250 ms leaves room for four attempts at most.
  ReplyServer server({"HTTP/1.0 503 Busy\r\n\r\n"});
  EXPECT_FALSE(wait_for_health(server.port(), timing(1000ms, 250ms)));
  EXPECT_GE(server.connections(), 2);
  EXPECT_LE(server.connections(), 4);
}

TEST(WaitForHealth, DeadlineReachedBeforeTheFirstCheckMakesNoAttempt) {
  ReplyServer server({OK});
  EXPECT_FALSE(wait_for_health(server.port(), timing(0ms, 100ms)));
  EXPECT_EQ(server.connections(), 0);
}

TEST(WaitForHealth, DeadlinePassingDuringAPauseEndsAtTheNextCheck) {
  ReplyServer server({"HTTP/1.0 503 Busy\r\n\r\n"});
  EXPECT_FALSE(wait_for_health(server.port(), timing(100ms, 400ms)));
  EXPECT_EQ(server.connections(), 1);
}

TEST(WaitForHealth, AttemptUnderWayAtTheDeadlineStillCounts) {
  ReplyServer server({OK, false, 400ms});
  EXPECT_TRUE(wait_for_health(server.port(), HealthTiming{100ms, 100ms, 2s}));
  EXPECT_EQ(server.connections(), 1);
}

// A backend on 127.0.0.1 that takes one connection at a time, as the probe makes them, and
// treats the n-th by the n-th entry of its script; past the script it answers 200. It notes
// when each connection arrived and when it ended: when the peer closed it, or for a silent
// connection, when it saw the probe close it.
class ScriptedBackend {
 public:
  enum class Turn { Busy, Silent, Ready };
  using Clock = std::chrono::steady_clock;
  struct Connection {
    Clock::time_point arrived, ended;
  };

  explicit ScriptedBackend(std::vector<Turn> script) : script_(std::move(script)) {
    listener_ = testing::loopback_listener(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedBackend() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  // Read once the probe has answered: the probe makes its connections one after another.
  std::vector<Connection> connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }

 private:
  void serve() {
    for (std::size_t n = 0;; ++n) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      Connection connection{Clock::now(), {}};
      // Bounds the reads, should the probe neither send nor close.
      const timeval limit{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::string request;
      char buffer[4096];
      ssize_t got;
      while (request.find("\r\n\r\n") == std::string::npos &&
             (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        request.append(buffer, static_cast<std::size_t>(got));
      }
      const Turn turn = n < script_.size() ? script_[n] : Turn::Ready;
      if (turn == Turn::Silent) {
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
      } else {
        const std::string reply =
            turn == Turn::Busy ? "HTTP/1.0 503 Busy\r\n\r\n" : "HTTP/1.0 200 OK\r\n\r\n";
        (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      connection.ended = Clock::now();
      {
        // Kept before the close: the probe may return, and the test read, as soon as it sees
        // the connection end.
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.push_back(connection);
      }
      ::close(fd);
    }
  }

  std::vector<Turn> script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Connection> connections_;
};

// The shipped probe, with its own timings: the pause runs from the end of one failed attempt
// to the next connection, so it is never shorter than the interval, and scheduling on a busy
// machine can only lengthen it.
TEST(WaitForHealthAsShipped, PausesAbout400msBetweenAttempts) {
  using Turn = ScriptedBackend::Turn;
  ScriptedBackend backend({Turn::Busy, Turn::Busy, Turn::Busy, Turn::Busy, Turn::Busy});
  ASSERT_TRUE(wait_for_health(backend.port()));
  const auto connections = backend.connections();
  ASSERT_EQ(connections.size(), 6u);
  std::vector<std::chrono::milliseconds> pauses;
  for (std::size_t i = 1; i < connections.size(); ++i) {
    pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
        connections[i].arrived - connections[i - 1].ended));
  }
  std::sort(pauses.begin(), pauses.end());
  EXPECT_GE(pauses.front(), 380ms) << "shortest pause";
  EXPECT_LE(pauses[pauses.size() / 2], 800ms) << "median pause";
}

TEST(WaitForHealthAsShipped, AnAttemptOnASilentBackendEndsAfterAbout2s) {
  ScriptedBackend backend({ScriptedBackend::Turn::Silent});
  ASSERT_TRUE(wait_for_health(backend.port()));
  const auto connections = backend.connections();
  ASSERT_EQ(connections.size(), 2u);
  const auto attempt = std::chrono::duration_cast<std::chrono::milliseconds>(
      connections[0].ended - connections[0].arrived);
  // Timed from the backend's accept, which a busy machine can make later than the probe's
  // start of waiting: the lower bound leaves room for that.
  EXPECT_GE(attempt, 1500ms);
  EXPECT_LE(attempt, 3500ms);
}

}  // namespace
}  // namespace quarmo
