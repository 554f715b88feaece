/*
 * Runs the manifest build on its own thread and checks both how it succeeds and how it ends the
 * process. Failing builds are run as death tests, where a child process must exit with 101 after
 * the right last lines on stderr, or abort when memory runs out. The remaining tests run in this
 * process and look at the returned manifest and the thread's stack.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <csignal>
#include <new>
#include <string>
#include <utility>

#include "manifest/app_manifest.h"
#include "manifest/manifest_thread.h"

namespace {

// A regular expression matching `text` literally.
std::string literally(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

class ManifestThread : public testing::Test {
 protected:
  // The code under test starts a thread, so the death tests re-execute the test binary instead of
  // merely forking.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ManifestThread, AFailedBuildEndsTheProcessWith101AfterItsOwnReport) {
  std::string message = quarmo::MSG_MANIFEST_FAILED;
  ASSERT_EQ(message.size(), 55u);
  ASSERT_EQ(message.back(), '\n');
  // The newline is taken off so that the pattern can write it itself, followed by "$" to show that
  // nothing comes after the message.
  message.pop_back();
  const std::string last_line = "boom\n" + literally(message) + "\n$";  // the failure's report, then ours, last
  EXPECT_EXIT(quarmo::build_on_manifest_thread(
                  quarmo::AssetTable{}, [](quarmo::AssetTable) -> trellis::AppManifest { throw trellis::Error("boom"); }),
              testing::ExitedWithCode(101), last_line);
}

TEST_F(ManifestThread, ABadVersionFailsTheShippedBuildTheSameWay) {
  std::string message = quarmo::MSG_MANIFEST_FAILED;
  message.pop_back();
  EXPECT_EXIT(quarmo::build_on_manifest_thread(quarmo::AssetTable{},
                                               [](quarmo::AssetTable assets) {
                                                 // "1.0" lacks its third number, so the builder
                                                 // throws inside the thread. The pattern expects the
                                                 // refused text in quotes in the report before the
                                                 // final message.
                                                 return quarmo::build_app_manifest_with_version(std::move(assets), "1.0");
                                               }),
              testing::ExitedWithCode(101), "\"1\\.0\".*\n" + literally(message) + "\n$");
}

TEST_F(ManifestThread, AFailedAllocationAbortsInsteadOfEndingWith101) {
  // The empty pattern matches whatever is on stderr. Only the signal counts here.
  EXPECT_EXIT(quarmo::build_on_manifest_thread(
                  quarmo::AssetTable{}, [](quarmo::AssetTable) -> trellis::AppManifest { throw std::bad_alloc(); }),
              testing::KilledBySignal(SIGABRT), "");
}

TEST_F(ManifestThread, AWorkingBuildReturnsTheManifest) {
  trellis::AppManifest manifest = quarmo::build_on_manifest_thread(quarmo::AssetTable{});
  EXPECT_EQ(manifest.package.name, "Quarmo");
  ASSERT_EQ(manifest.settings.app.windows.size(), 1u);
  EXPECT_EQ(manifest.settings.app.windows[0].label, "splash");
  ASSERT_NE(manifest.assets, nullptr);
  EXPECT_EQ(manifest.assets->get("/loading.html")->size(), 1069u);
}

TEST_F(ManifestThread, TheBuildRunsOnAThreadWithAn8MiBStack) {
  std::size_t stack_size = 0;
  bool on_another_thread = false;
  const pthread_t caller = pthread_self();
  // The callable writes to the caller's locals by reference from the other thread. This works
  // because the call returns only once the manifest has been built.
  quarmo::build_on_manifest_thread(quarmo::AssetTable{}, [&](quarmo::AssetTable assets) {
    on_another_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attributes;
    // A GNU extension that reports the attributes of the running thread. If it fails, the size
    // stays 0 and the check at the end fails too.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack_size);
      pthread_attr_destroy(&attributes);
    }
    return quarmo::build_app_manifest(std::move(assets));
  });
  EXPECT_TRUE(on_another_thread);
  // 8 * 1024 * 1024 bytes.
  EXPECT_EQ(stack_size, 8'388'608u);
}

}  // namespace
