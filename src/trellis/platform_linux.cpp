// The operating-system services of trellis/platform.h on Linux with glibc.

#include "trellis/platform.h"

#include <errno.h>  // program_invocation_name
#include <pthread.h>

#include <cstring>
#include <system_error>

#include "trellis/error.h"

namespace trellis::platform {

std::filesystem::path executable_path() {
  // The kernel's link names the executable's real path, symbolic links resolved.
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw Error("cannot find the running executable: " + error_description(error.value()));
  }
  return path;
}

char* program_name() { return program_invocation_name; }

std::string error_description(int error_number) {
  char buffer[256];
  return ::strerror_r(error_number, buffer, sizeof buffer);  // the GNU form returns the text
}

void name_this_thread(const std::string& name) {
  // The kernel keeps 15 bytes and the terminator.
  (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace trellis::platform
