/*
 * Tests how the renderer choice is written to the process environment, given a folder of graphics
 * devices and the user's own settings. For each case the test builds the folder, sets or clears
 * both variables, calls choose_web_renderer and reads one variable back. Since the environment is
 * shared by the whole process, each case sets both variables beforehand and clears them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "trellis/web_renderer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDisable = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kForce = "WEBKIT_FORCE_DMABUF_RENDERER";

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

struct RendererCase {
  const char* name;
  const char* dri_entry;  // created in the folder; null: no folder at all
  std::optional<std::string> disable, force;  // the user's settings
  // No value means that the variable must still be unset after the call.
  std::optional<std::string> expected_disable;
};

// gtest prints the parameter as its name, not as a dump of its bytes.
void PrintTo(const RendererCase& c, std::ostream* os) { *os << c.name; }

class ChooseWebRenderer : public ::testing::TestWithParam<RendererCase> {};

TEST_P(ChooseWebRenderer, DisablesDmaBufOnlyWithoutARenderNodeAndWithoutTheUsersChoice) {
  const RendererCase& c = GetParam();
  // Process id and case name keep test programs running side by side out of each other's folders.
  const fs::path dri = fs::temp_directory_path() /
                       ("trellis-dri-" + std::to_string(::getpid()) + "-" + c.name);
  fs::remove_all(dri);
  if (c.dri_entry != nullptr) {
    fs::create_directories(dri);
    // An empty entry name leaves the folder empty. Otherwise an ordinary one-byte file stands in
    // for the device, so "renderD128" has to be recognised without being a real device node.
    if (*c.dri_entry != '\0') std::ofstream(dri / c.dri_entry).put('\0');
  }
  set_or_unset(kDisable, c.disable);
  set_or_unset(kForce, c.force);

  trellis::choose_web_renderer(dri);

  const char* now = std::getenv(kDisable);
  // Keeps a variable that is unset apart from one set to an empty value, which getenv reports as a
  // non-null pointer.
  EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.expected_disable);
  ::unsetenv(kDisable);
  ::unsetenv(kForce);
  fs::remove_all(dri);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Machines, ChooseWebRenderer,
    ::testing::Values(
        RendererCase{"NoDriFolder", nullptr, std::nullopt, std::nullopt, "1"},
        RendererCase{"EmptyDriFolder", "", std::nullopt, std::nullopt, "1"},
        RendererCase{"CardWithoutRenderNode", "card0", std::nullopt, std::nullopt, "1"},
        RendererCase{"RenderNode", "renderD128", std::nullopt, std::nullopt, std::nullopt},
        RendererCase{"UserKeepsDmaBuf", nullptr, "0", std::nullopt, "0"},
        RendererCase{"UserSetItEmpty", nullptr, "", std::nullopt, ""},
        RendererCase{"UserForcesDmaBuf", nullptr, std::nullopt, "1", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
