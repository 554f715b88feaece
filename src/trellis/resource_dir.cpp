#include "trellis/resource_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace trellis {

namespace {

// strerror_r, not strerror: the launcher thread may format errors at the same time.
std::string os_error_text(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form returns the text
}

}  // namespace

std::filesystem::path resource_dir_beside(const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  const auto wanted = folder / ".." / "Resources";
  const auto failure = [&](int error) {
    return Error("no Resources directory beside " + folder.string() + ": " + os_error_text(error));
  };
  struct stat info {};
  if (::stat(wanted.c_str(), &info) != 0) throw failure(errno);
  if (!S_ISDIR(info.st_mode)) throw failure(ENOTDIR);
  std::error_code error;
  auto canonical = std::filesystem::canonical(wanted, error);
  if (error) throw failure(error.value());
  return canonical;
}

std::filesystem::path bundle_resource_dir() {
  // The kernel's link names the executable's real path, symbolic links resolved.
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw Error("cannot find the running executable: " + os_error_text(error.value()));
  }
  return resource_dir_beside(executable);
}

}  // namespace trellis
