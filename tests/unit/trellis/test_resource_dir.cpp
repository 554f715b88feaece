/*
 * Runs the resource folder lookup against a throwaway bundle tree in /tmp, built before each test
 * and deleted after it. The first two tests pass resource_dir_beside the path of an executable
 * that is never created, and compare either the folder it returns or, through failure_for, the
 * text of the error it throws. The last test asks bundle_resource_dir about the running test
 * program and accepts success or failure, as long as the outcome fits that program's own folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "trellis/resource_dir.h"

namespace {

namespace fs = std::filesystem;

class ResourceDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trellis-resources-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    macos_ = root_ / "Quarmo.app" / "Contents" / "MacOS";
    fs::create_directories(macos_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string failure_for(const fs::path& executable) {
    try {
      trellis::resource_dir_beside(executable);
    } catch (const trellis::Error& error) {
      return error.what();
    }
    return "(no failure)";
  }

  fs::path root_, macos_;
};

TEST_F(ResourceDir, IsTheCanonicalResourcesFolderBesideTheExecutablesFolder) {
  const auto resources = root_ / "Quarmo.app" / "Contents" / "Resources";
  fs::create_directories(resources);
  EXPECT_EQ(trellis::resource_dir_beside(macos_ / "quarmo-desktop"), fs::canonical(resources));

  // Through a link to the folder, the link's target is what is returned.
  fs::remove(resources);
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", resources);
  // The expected path is root_ as mkdtemp gave it, not made canonical, so this also relies on /tmp
  // not being a link.
  EXPECT_EQ(trellis::resource_dir_beside(macos_ / "quarmo-desktop"), root_ / "elsewhere");
}

TEST_F(ResourceDir, AnythingButADirectoryIsAFailureThatSaysWhy) {
  const auto exe = macos_ / "quarmo-desktop";
  EXPECT_EQ(failure_for(exe),
            "no Resources directory beside " + macos_.string() + ": No such file or directory");
  // SetUp made Contents but not Resources, so the stream can create a plain file under that name.
  std::ofstream(root_ / "Quarmo.app" / "Contents" / "Resources") << "a file";
  EXPECT_EQ(failure_for(exe), "no Resources directory beside " + macos_.string() + ": Not a directory");
}

TEST_F(ResourceDir, OfTheRunningExecutableFollowsTheSameRule) {
  // This test program sits in the build tree, with no Resources folder beside its folder.
  const auto folder = fs::read_symlink("/proc/self/exe").parent_path();
  try {
    const auto found = trellis::bundle_resource_dir();
    EXPECT_EQ(found, fs::canonical(folder / ".." / "Resources"));
  } catch (const trellis::Error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("no Resources directory beside " + folder.string() + ": ", 0), 0u)
        << error.what();
  }
}

}  // namespace
