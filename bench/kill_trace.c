/* Preloaded into the shell by bench.py to time the backend's kill from the inside: the moment
 * the shell sends SIGKILL and the moment its blocking waitpid returns the child. Each event is
 * one line "kill PID NS" or "reaped PID NS" (CLOCK_MONOTONIC nanoseconds) appended to the file
 * that QUARMO_BENCH_KILL_LOG names. WebKit's own children pass through here too; the bench
 * picks the backend's pid out. Nothing else changes: both calls go on to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char log_path[4096];

__attribute__((constructor)) static void read_log_path(void) {
  const char *path = getenv("QUARMO_BENCH_KILL_LOG");
  if (path != NULL && strlen(path) < sizeof log_path) strcpy(log_path, path);
}

static void note(const char *what, long pid) {
  if (log_path[0] == '\0') return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int n = snprintf(line, sizeof line, "%s %ld %lld\n", what, pid,
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  const int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) < 0) { /* a lost line is a missing figure, nothing worse */ }
  close(fd);
}

int kill(pid_t pid, int sig) {
  typedef int (*kill_fn)(pid_t, int);
  static kill_fn real_kill;
  if (real_kill == NULL) real_kill = (kill_fn)dlsym(RTLD_NEXT, "kill");
  if (sig == SIGKILL) note("kill", pid);
  return real_kill(pid, sig);
}

pid_t waitpid(pid_t pid, int *status, int options) {
  typedef pid_t (*waitpid_fn)(pid_t, int *, int);
  static waitpid_fn real_waitpid;
  if (real_waitpid == NULL) real_waitpid = (waitpid_fn)dlsym(RTLD_NEXT, "waitpid");
  const pid_t reaped = real_waitpid(pid, status, options);
  if (reaped > 0 && options == 0) note("reaped", reaped);
  return reaped;
}
