/*
 * Runs the manifest build on a pthread, because std::thread offers no way to set the stack size,
 * and passes data both ways through a ManifestJob on the caller's stack. The caller moves the
 * assets and build function in, the thread fills in the result, and the caller reads it only after
 * the join. An exception other than a failed allocation is reported on the thread and leaves the
 * result empty, which the caller turns into exit status 101.
 */
#include "manifest/manifest_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "manifest/app_manifest.h"
#include "trellis/platform.h"

namespace quarmo {

const char* const MSG_MANIFEST_FAILED = "trellis's generated context failed during its creation\n";

namespace {

struct ManifestJob {
  AssetTable assets;
  ManifestBuildFn build;
  std::optional<trellis::AppManifest> result;  // empty when the build failed
};

void* manifest_thread_body(void* arg) {
  auto* job = static_cast<ManifestJob*>(arg);
  trellis::platform::name_this_thread(MANIFEST_THREAD_NAME);  // the system may keep a prefix
  try {
    job->result = job->build(std::move(job->assets));
  } catch (const std::bad_alloc&) {
    std::abort();  // a failed allocation ends the process at once, as on any thread
  } catch (const std::exception& error) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", MANIFEST_THREAD_NAME, error.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' failed\n", MANIFEST_THREAD_NAME);
  }
  return nullptr;
}

// The pthread calls return their error number instead of setting errno, so it comes in as an
// argument.
[[noreturn]] void fatal_os_error(const char* what, int error_number) {
  const std::string description = trellis::platform::error_description(error_number);
  std::fprintf(stderr, "%s: %s (os error %d)\n", what, description.c_str(), error_number);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

trellis::AppManifest build_on_manifest_thread(AssetTable assets, ManifestBuildFn build) {
  // The thread gets a bare pointer to this local, so this function must not return before the
  // join.
  ManifestJob job{std::move(assets), build ? std::move(build) : ManifestBuildFn(build_app_manifest), {}};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, MANIFEST_THREAD_STACK_SIZE);
  pthread_t thread;
  if (status == 0) status = pthread_create(&thread, &attributes, manifest_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (status != 0) fatal_os_error(MSG_MANIFEST_THREAD_FAILED, status);

  status = pthread_join(thread, nullptr);
  if (status != 0) fatal_os_error("failed to join the manifest thread", status);

  if (!job.result) {
    std::fputs(MSG_MANIFEST_FAILED, stderr);
    std::fflush(stderr);
    std::_Exit(101);  // at once: nothing on the main thread's stack is destroyed first
  }
  return std::move(*job.result);
}

}  // namespace quarmo
