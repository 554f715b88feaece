// Soak: many spawn, register and kill cycles of the stand-in backend through the launcher's
// own functions, each with a fresh application (and so a fresh registry). After every cycle
// the child is gone and reaped; across the cycles this process's descriptors and resident
// memory stay flat. QUARMO_SOAK_CYCLES sets the count; scripts/test-soak sets it (1000 by
// default). Unset, as under a plain ctest, it is 100: a quick look, not a soak.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "launcher/backend_executable.h"
#include "launcher/backend_state.h"
#include "launcher/free_port.h"
#include "test_support.h"

namespace quarmo {
namespace {

using namespace quarmo::testing;

int cycles_from_environment() {
  const char* text = std::getenv("QUARMO_SOAK_CYCLES");
  const int count = text ? std::atoi(text) : 100;
  return count > 0 ? count : 100;
}

int open_descriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    --count;  // the directory's own
  }
  return count;
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Whether this process has no child at all, running or zombie.
bool no_children_left() {
  int status;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

double mean(const std::vector<long>& values, std::size_t from, std::size_t to) {
  return std::accumulate(values.begin() + from, values.begin() + to, 0.0) / double(to - from);
}

TEST(SpawnSoak, EveryCycleLeavesNoChildAndNothingGrows) {
  const int cycles = cycles_from_environment();
  TempDir bundle;
  const fs::path executable = bundle.path() / "backend" / "brevok-backend";
  install_stand_in(executable, "");
  ASSERT_TRUE(no_children_left());

  // Filled in advance, so that the figures' own pages do not count as growth.
  std::vector<long> descriptors(cycles), resident(cycles);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    auto [runtime, app] = make_app();
    auto spawned = spawn_backend(executable, pick_free_port());
    ASSERT_TRUE(std::holds_alternative<ChildProcess>(spawned)) << "cycle " << cycle;
    const pid_t pid = std::get<ChildProcess>(spawned).pid;
    register_backend(app, std::get<ChildProcess>(std::move(spawned)));
    kill_backend(app);

    ASSERT_TRUE(is_reaped(pid)) << "cycle " << cycle << ": the backend was not reaped";
    ASSERT_TRUE(no_children_left()) << "cycle " << cycle << ": a child is left";
    descriptors[cycle] = open_descriptors();
    resident[cycle] = resident_kib();
  }

  // The first tenth against the last: descriptors exactly, memory within 10 % + 1 MiB (the
  // allocator settles in the first cycles).
  const std::size_t tenth = std::max<std::size_t>(1, descriptors.size() / 10);
  const std::size_t n = descriptors.size();
  const double fds_first = mean(descriptors, 0, tenth), fds_last = mean(descriptors, n - tenth, n);
  const double rss_first = mean(resident, 0, tenth), rss_last = mean(resident, n - tenth, n);
  std::printf("spawn soak: %d cycles; descriptors %.1f -> %.1f; resident %.0f KiB -> %.0f KiB\n",
              cycles, fds_first, fds_last, rss_first, rss_last);
  EXPECT_LE(fds_last, fds_first);
  EXPECT_LE(rss_last, rss_first * 1.10 + 1024);
}

}  // namespace
}  // namespace quarmo
