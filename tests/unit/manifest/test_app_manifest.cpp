/*
 * Builds the application manifest from the default asset table and compares it field by field with
 * the values the shell is meant to ship. Most tests make a fresh manifest and look at one part of
 * it: package, splash window, security, build or bundle settings. Optional and variant fields are
 * first checked for what they hold and only then read, so a wrong manifest gives a failed check
 * instead of an exception. The last test feeds in version texts directly to show which ones the
 * builder refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "manifest/app_manifest.h"
#include "manifest/window_icon.h"

namespace {

trellis::AppManifest manifest() { return quarmo::build_app_manifest(quarmo::AssetTable{}); }

TEST(AppManifest, PackageIdentity) {
  trellis::AppManifest m = manifest();
  EXPECT_EQ(m.package.name, "Quarmo");
  EXPECT_EQ(m.package.version, (trellis::Version{1, 0, 0, {}, {}}));
  EXPECT_EQ(m.package.authors, "");
  // Sizes count bytes of UTF-8, not characters. The em dash takes three bytes, so the prefix
  // checked below is 6 + 1 + 3 + 1 = 11 bytes long.
  EXPECT_EQ(m.package.description.size(), 89u);
  EXPECT_EQ(m.package.description.substr(0, 11), "Quarmo — ");  // name, blank, em dash, blank
  EXPECT_EQ(m.package.description.find('\n'), std::string_view::npos);
  EXPECT_EQ(m.package.package_name, "quarmo-desktop");
  EXPECT_EQ(m.package.name, m.settings.product_name);  // equal texts, held separately
  // Comparing the data pointers shows that the two equal names are separate texts, not views of
  // one buffer.
  EXPECT_NE(m.package.name.data(), m.settings.product_name->data());
}

TEST(AppManifest, RecordFields) {
  trellis::AppManifest m = manifest();
  EXPECT_FALSE(m.app_icon.has_value());
  ASSERT_TRUE(m.default_window_icon.has_value());
  EXPECT_EQ(m.default_window_icon->width, 32u);
  EXPECT_EQ(m.default_window_icon->height, 32u);
  // Four bytes for each pixel: 32 * 32 * 4 = 4096.
  EXPECT_EQ(m.default_window_icon->rgba.size(), 4096u);
  EXPECT_EQ(m.default_window_icon->rgba.data(), quarmo::DEFAULT_WINDOW_ICON.data());  // referred to, not copied
  EXPECT_EQ(m.pattern, trellis::ContentPattern::Plain);
  EXPECT_FALSE(m.plugin_init_scripts.has_value());
  // Asserted, since the next line goes through the pointer.
  ASSERT_NE(m.assets, nullptr);
  EXPECT_TRUE(m.assets->get("/loading.html").has_value());

  EXPECT_TRUE(m.access.denied_commands.empty());
  EXPECT_TRUE(m.access.scopes.command_scopes.empty());
  EXPECT_TRUE(m.access.scopes.global.allow.empty());
  EXPECT_TRUE(m.access.scopes.global.deny.empty());
}

TEST(AppManifest, SettingsIdentityAndEmptyParts) {
  trellis::ManifestSettings s = manifest().settings;
  EXPECT_FALSE(s.schema.has_value());
  // The product name is optional. Comparing it directly with a text also fails when it is empty,
  // so no separate check is needed.
  EXPECT_EQ(s.product_name, "Quarmo");
  EXPECT_FALSE(s.main_binary_name.has_value());
  EXPECT_EQ(s.version, "1.0.0");
  EXPECT_EQ(s.identifier, "app.quarmo.desktop");
  EXPECT_EQ(s.identifier.size(), 18u);
  EXPECT_TRUE(s.plugins.empty());
  EXPECT_FALSE(s.app.tray_icon.has_value());
  EXPECT_FALSE(s.app.global_script_object);
  EXPECT_FALSE(s.app.macos_private_api);
}

TEST(AppManifest, DeclaresOnlyTheSplashWindow) {
  // The windows are taken by value, because the manifest they come from is a temporary that is
  // gone after this statement.
  const std::vector<trellis::WindowDefinition> windows = manifest().settings.app.windows;
  ASSERT_EQ(windows.size(), 1u);  // the main window is built at run time, never declared
  const trellis::WindowDefinition& w = windows[0];
  EXPECT_EQ(w.label, "splash");
  // std::get throws when the variant holds another alternative, so the kind of page is asserted
  // before its path is read.
  ASSERT_TRUE(std::holds_alternative<trellis::AppPage>(w.page));
  EXPECT_EQ(std::get<trellis::AppPage>(w.page).path, "loading.html");
  EXPECT_EQ(w.title, "Quarmo");
  EXPECT_EQ(w.width, 420);
  EXPECT_EQ(w.height, 280);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.always_on_top);

  // What the user notices of the defaults it keeps.
  for (bool on : {w.create, w.visible, w.focus, w.focusable, w.closable, w.minimizable, w.maximizable, w.shadow,
                  w.drag_drop, w.link_previews, w.autofill, w.scripts})
    EXPECT_TRUE(on);
  // A failure in these loops says only that some flag in the list differs, not which one.
  for (bool off : {w.fullscreen, w.maximized, w.transparent, w.always_on_bottom, w.visible_on_all_workspaces,
                   w.content_protected, w.skip_taskbar, w.hidden_title})
    EXPECT_FALSE(off);
  // One set field among these is enough to fail the whole expression: the splash has neither a
  // fixed position nor size limits.
  EXPECT_FALSE(w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height);
  EXPECT_FALSE(w.theme || w.background_color || w.devtools || w.incognito);
}

TEST(AppManifest, SecurityIsAllOffWithThePlainPattern) {
  trellis::SecuritySettings s = manifest().settings.app.security;
  EXPECT_FALSE(s.csp || s.dev_csp || s.headers);
  EXPECT_TRUE(s.capabilities.empty());
  EXPECT_FALSE(s.asset_protocol.enable);
  EXPECT_TRUE(s.asset_protocol.scope.empty());
  // The pattern is held twice, here and at the top of the manifest, and RecordFields expects the
  // same value there.
  EXPECT_EQ(s.pattern, trellis::ContentPattern::Plain);
  EXPECT_FALSE(s.freeze_prototype);
  EXPECT_FALSE(s.disable_csp_modification);
}

TEST(AppManifest, BuildSettingsPointAtTheFrontendDirectory) {
  trellis::BuildSettings b = manifest().settings.build;
  ASSERT_TRUE(b.frontend.has_value());
  // Dereferencing the optional relies on the assertion before it.
  ASSERT_TRUE(std::holds_alternative<trellis::FrontendDirectory>(*b.frontend));
  EXPECT_EQ(std::get<trellis::FrontendDirectory>(*b.frontend).path, "../ui");
  EXPECT_FALSE(b.dev_url || b.runner || b.before_dev_command || b.before_build_command || b.before_bundle_command ||
               b.features);
  EXPECT_TRUE(b.additional_watch_folders.empty());
  EXPECT_FALSE(b.remove_unused_commands);
}

TEST(AppManifest, BundleSettings) {
  trellis::BundleSettings b = manifest().settings.bundle;
  EXPECT_TRUE(b.active);
  EXPECT_TRUE(std::holds_alternative<trellis::AllTargets>(b.targets));
  // The vectors are compared in order, so moving an icon within the list fails as well as adding
  // or dropping one.
  EXPECT_EQ(b.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                               "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(b.resources || b.external_binaries || b.file_associations);
  EXPECT_FALSE(b.publisher || b.homepage || b.copyright || b.license || b.license_file || b.category ||
               b.short_description || b.long_description);
  EXPECT_EQ(b.macos.minimum_system_version, "10.13");
  EXPECT_EQ(b.macos.dmg.window_size.width, 660u);
  EXPECT_EQ(b.macos.dmg.window_size.height, 400u);
  // The two icons lie mirrored about the middle of the 660 wide window: 180 from the left edge and
  // 660 - 480 = 180 from the right, at the same height.
  EXPECT_EQ(b.macos.dmg.app_position.x, 180u);
  EXPECT_EQ(b.macos.dmg.app_position.y, 170u);
  EXPECT_EQ(b.macos.dmg.applications_folder_position.x, 480u);
  EXPECT_EQ(b.macos.dmg.applications_folder_position.y, 170u);
  EXPECT_FALSE(b.use_local_tools_dir || b.create_updater_artifacts);
}

TEST(AppManifest, FailsOnAVersionThatDoesNotParse) {
  // Each text breaks one rule of semantic versioning: a missing third number, a leading zero, and
  // a hyphen with no pre-release after it.
  for (const char* text : {"1.0", "01.0.0", "1.0.0-"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(quarmo::build_app_manifest_with_version(quarmo::AssetTable{}, text), trellis::Error);
  }
  // The same function accepts "1.0.0" and yields the version of the ordinary build, so the throws
  // above come from the texts alone.
  EXPECT_EQ(quarmo::build_app_manifest_with_version(quarmo::AssetTable{}, "1.0.0").package.version,
            manifest().package.version);
}

}  // namespace
