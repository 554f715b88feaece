/*
 * Resolves the Resources directory that is a sibling of the executable's folder, turning each
 * failed check into an Error that names that folder.
 */
#include "trellis/resource_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "trellis/platform.h"

namespace trellis {

std::filesystem::path resource_dir_beside(const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  // For /a/MacOS/app this is /a/MacOS/../Resources, which canonical() below reduces to
  // /a/Resources if no links intervene.
  const auto wanted = folder / ".." / "Resources";
  const auto failure = [&](int error) {
    return Error("no Resources directory beside " + folder.string() + ": " +
                 platform::error_description(error));
  };
  struct stat info {};
  if (::stat(wanted.c_str(), &info) != 0) throw failure(errno);
  // stat succeeds on a plain file and sets no errno, so the reason is supplied here.
  if (!S_ISDIR(info.st_mode)) throw failure(ENOTDIR);
  std::error_code error;
  auto canonical = std::filesystem::canonical(wanted, error);
  if (error) throw failure(error.value());
  return canonical;
}

std::filesystem::path bundle_resource_dir() {
  return resource_dir_beside(platform::executable_path());
}

}  // namespace trellis
