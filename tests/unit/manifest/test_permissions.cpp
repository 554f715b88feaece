/*
 * Checks the permission manifests and the allowed-command table against each other. The manifest
 * tests pin counts, naming rules and the order of the default groups. A second group of tests
 * expands the core default set from the manifests and requires the separately built table to have
 * exactly those keys, then looks at each grant. The final test passes both to the authorisation
 * function and tries keys, windows and page addresses in combination. Manifests and table are
 * built once and shared by the tests, which only read them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "manifest/allowed_commands.h"
#include "manifest/permission_manifests.h"
#include "trellis/acl.h"

namespace {

using Manifests = std::map<std::string, trellis::PermissionManifest>;

// Built on the first call and kept for the whole run. The references and pointers that tests take
// into it therefore stay valid, and the address comparisons below mean something.
const Manifests& manifests() {
  static const Manifests m = quarmo::build_permission_manifests();
  return m;
}

const trellis::CommandTable& table() {
  static const trellis::CommandTable t = quarmo::build_allowed_command_table();
  return t;
}

// Commands are written with underscores and identifiers with dashes: "remove_at" becomes
// "remove-at".
std::string dashed(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// The commands a manifest's entries name, each once.
std::set<std::string> commands_of(const trellis::PermissionManifest& m) {
  // Allow and deny entries name the same commands, so the set counts each command once: 30 entries
  // in "core:app" give 15 commands.
  std::set<std::string> out;
  for (const auto& [id, entry] : m.permissions) {
    out.insert(entry.allowed_commands.begin(), entry.allowed_commands.end());
    out.insert(entry.denied_commands.begin(), entry.denied_commands.end());
  }
  return out;
}

// A missing manifest or identifier throws from at(), which gtest reports as a failure of the
// calling test.
const trellis::PermissionEntry& entry(const std::string& manifest, const std::string& id) {
  return manifests().at(manifest).permissions.at(id);
}

TEST(PermissionManifests, TenManifestsWithTheirCounts) {
  // The rows must stand in the key order of the map, since the loop below walks both side by side.
  struct Row {
    const char* key;
    std::size_t commands, permissions, default_members;
  } rows[] = {
      {"core", 0, 0, 9},          {"core:app", 15, 30, 8},   {"core:event", 4, 8, 4},
      {"core:image", 5, 10, 5},   {"core:menu", 22, 44, 22}, {"core:path", 8, 16, 8},
      {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12}, {"core:webview", 18, 36, 4},
      {"core:window", 78, 156, 28},
  };
  // Asserted because the iterator advances once for each row and would run past the end of a
  // shorter map.
  ASSERT_EQ(manifests().size(), std::size(rows));
  auto it = manifests().begin();
  std::size_t all_commands = 0, all_permissions = 0;
  for (const Row& row : rows) {
    const auto& [key, m] = *it++;
    EXPECT_EQ(key, row.key);
    EXPECT_EQ(commands_of(m).size(), row.commands) << key;
    EXPECT_EQ(m.permissions.size(), row.permissions) << key;
    // The default group is optional and is read on the next line.
    ASSERT_TRUE(m.default_group) << key;
    EXPECT_EQ(m.default_group->permissions.size(), row.default_members) << key;
    all_commands += commands_of(m).size();
    all_permissions += m.permissions.size();
  }
  EXPECT_EQ(all_commands, 163u);
  // Two entries for each command: 2 * 163 = 326.
  EXPECT_EQ(all_permissions, 326u);
}

TEST(PermissionManifests, GroupsAndManifestFields) {
  for (const auto& [key, m] : manifests()) {
    EXPECT_FALSE(m.json) << key;
    EXPECT_TRUE(m.groups.empty()) << key;
    EXPECT_EQ(m.default_group->identifier, "default") << key;
    EXPECT_EQ(m.default_group->description, "") << key;
    // The members of "core" are the default groups of other manifests, not entries of its own, so
    // the checks below do not apply to it.
    if (key == "core") continue;
    // A plug-in's default group names "allow-" entries of its own manifest, each once.
    std::set<std::string> seen;
    for (const std::string& member : m.default_group->permissions) {
      EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
      EXPECT_TRUE(m.permissions.contains(member)) << key << " " << member;
      // insert reports false in its second value for a member already seen, which catches
      // duplicates.
      EXPECT_TRUE(seen.insert(member).second) << key << " " << member;
    }
  }
}

TEST(PermissionManifests, CoreGathersTheNineDefaultGroupsInStoredOrder) {
  const trellis::PermissionManifest& core = manifests().at("core");
  EXPECT_TRUE(core.permissions.empty());
  // Compared as a vector, because the stored order counts. It is not alphabetical:
  // "core:path:default" comes first.
  EXPECT_EQ(core.default_group->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(manifests().at("core:app").default_group->permissions,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-trellis-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
}

TEST(PermissionManifests, EveryCommandHasItsAllowAndDenyEntry) {
  for (const auto& [key, m] : manifests()) {
    for (const auto& [id, e] : m.permissions) {
      EXPECT_EQ(e.identifier, id);
      const bool allow = id.starts_with("allow-");
      // An identifier with neither prefix stops the test, as the choice of lists below would treat
      // it as a deny entry.
      ASSERT_TRUE(allow || id.starts_with("deny-")) << key << " " << id;
      const auto& named = allow ? e.allowed_commands : e.denied_commands;
      const auto& other = allow ? e.denied_commands : e.allowed_commands;
      // Asserted, since the first element is read below.
      ASSERT_EQ(named.size(), 1u) << key << " " << id;
      EXPECT_TRUE(other.empty()) << key << " " << id;
      // The identifier follows from the command: "set_title" in a deny entry must be stored under
      // "deny-set-title".
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed(named[0]));
      // Commands hold only lower-case letters and underscores. With no dash of their own, two
      // different commands cannot end up with the same dashed identifier.
      EXPECT_EQ(named[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << named[0];
      EXPECT_FALSE(e.description || e.scope_allow || e.scope_deny || e.platforms) << key << " " << id;
      EXPECT_EQ(e.version, 0u);
    }
    // The loop above goes from entry to command. This one goes back, so that no command has only
    // one of its two entries.
    for (const std::string& command : commands_of(m)) {
      EXPECT_TRUE(m.permissions.contains("allow-" + dashed(command))) << key << " " << command;
      EXPECT_TRUE(m.permissions.contains("deny-" + dashed(command))) << key << " " << command;
    }
  }
}

TEST(PermissionManifests, SameIdentifiersInSeveralManifestsAreSeparateEntries) {
  // The three entries look alike, so their addresses are compared to show that they are separate
  // objects and not one shared entry.
  const trellis::PermissionEntry* news[] = {&entry("core:image", "allow-new"), &entry("core:menu", "allow-new"),
                                            &entry("core:tray", "allow-new")};
  for (const auto* e : news) EXPECT_EQ(e->allowed_commands, std::vector<std::string>{"new"});
  EXPECT_NE(news[0], news[1]);
  EXPECT_NE(news[1], news[2]);
  for (const char* m : {"core:image", "core:menu", "core:tray"}) EXPECT_TRUE(manifests().at(m).permissions.contains("deny-new"));

  // Owners must be listed in key order, because the search below collects them by walking the
  // sorted map. A manifest missing from a list fails the comparison, as does one too many.
  const std::pair<const char*, std::vector<const char*>> shared[] = {
      {"set_icon", {"core:menu", "core:tray", "core:window"}},
      {"close", {"core:resources", "core:window"}},
      {"set_title", {"core:tray", "core:window"}},
      {"is_enabled", {"core:menu", "core:window"}},
      {"set_enabled", {"core:menu", "core:window"}},
  };
  for (const auto& [command, owners] : shared) {
    std::vector<std::string> found;
    for (const auto& [key, m] : manifests())
      if (commands_of(m).contains(command)) found.push_back(key);
    EXPECT_EQ(found, std::vector<std::string>(owners.begin(), owners.end())) << command;
  }
}

TEST(PermissionManifests, DashesInIdentifiersUnderscoresInCommands) {
  EXPECT_EQ(entry("core:menu", "allow-remove-at").allowed_commands, std::vector<std::string>{"remove_at"});
  // The longest command name in use, and one with many separators, so a conversion that handled
  // only the first underscore would show up here.
  EXPECT_EQ(entry("core:menu", "allow-set-as-windows-menu-for-nsapp").allowed_commands,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_EQ(entry("core:window", "deny-set-title").denied_commands, std::vector<std::string>{"set_title"});
}

// The allowed-command table, computed from the manifests as the shell's default set.
std::set<std::string> expand_core_default() {
  std::set<std::string> keys;
  for (const std::string& ref : manifests().at("core").default_group->permissions) {
    EXPECT_TRUE(ref.starts_with("core:") && ref.ends_with(":default")) << ref;
    // Cutting the suffix turns "core:app:default" into the manifest key "core:app". Cutting
    // "core:" from that leaves the plug-in name "app", and its command "version" ends up as
    // "plugin:app|version".
    const std::string manifest_key = ref.substr(0, ref.size() - std::string(":default").size());
    const std::string plugin = manifest_key.substr(std::string("core:").size());
    const trellis::PermissionManifest& m = manifests().at(manifest_key);
    for (const std::string& id : m.default_group->permissions)
      for (const std::string& command : m.permissions.at(id).allowed_commands) keys.insert("plugin:" + plugin + "|" + command);
  }
  return keys;
}

TEST(AllowedCommands, AreExactlyTheExpandedCoreDefaultSet) {
  // The expected keys are computed from the manifests, so a command added to a default group
  // without a matching change in the table fails here, and the other way round.
  std::set<std::string> expanded = expand_core_default();
  std::set<std::string> keys;
  for (const auto& [key, grants] : table()) keys.insert(key);
  EXPECT_EQ(keys, expanded);
  // The sum of the default members of the nine plug-ins: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 =
  // 92.
  EXPECT_EQ(table().size(), 92u);
  EXPECT_FALSE(keys.contains("plugin:app|app_hide"));
  for (const char* in_defaults : {"plugin:webview|internal_toggle_devtools", "plugin:window|internal_toggle_maximize",
                                  "plugin:app|trellis_version"})
    EXPECT_TRUE(keys.contains(in_defaults)) << in_defaults;
  // Such commands change a window, and the default groups leave them out, so no page may call
  // them.
  for (const char* outside : {"plugin:window|close", "plugin:window|show", "plugin:window|set_title"})
    EXPECT_FALSE(keys.contains(outside)) << outside;

  std::map<std::string, int> per_plugin;
  for (const std::string& key : keys) {
    // The bounds are those of real keys: "plugin:app|name" has 15 characters,
    // "plugin:menu|set_as_windows_menu_for_nsapp" has 41.
    EXPECT_GE(key.size(), 15u) << key;
    EXPECT_LE(key.size(), 41u) << key;
    // Skips the 7 characters of "plugin:" and takes what stands before the bar. In
    // "plugin:app|version" the bar is at 10, so 10 - 7 = 3 characters remain: "app".
    ++per_plugin[key.substr(7, key.find('|') - 7)];
  }
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                    {"path", 8}, {"resources", 1}, {"tray", 12},
                                                    {"webview", 4}, {"window", 28}}));
  // In key order the shell-version command sits between these two.
  auto at = table().find("plugin:app|trellis_version");
  // Asserted before stepping to the neighbours, which would be undefined from the end of the
  // table.
  ASSERT_NE(at, table().end());
  EXPECT_EQ(std::prev(at)->first, "plugin:app|supports_multiple_windows");
  EXPECT_EQ(std::next(at)->first, "plugin:app|version");
}

TEST(AllowedCommands, EachKeyHasOneLocalGrantForMainAndSplash) {
  for (const auto& [key, grants] : table()) {
    // Exactly one grant, so nothing else can widen access to a command. The assertion also covers
    // the access to the first element.
    ASSERT_EQ(grants.size(), 1u) << key;
    const trellis::CommandGrant& g = grants[0];
    // The grant holds for the shell's own pages only. A page served from another address does not
    // match, even in the right window.
    EXPECT_TRUE(std::holds_alternative<trellis::LocalContext>(g.context)) << key;
    ASSERT_EQ(g.windows.size(), 2u) << key;
    // Window patterns are compared by their text, in stored order. Both are plain labels without
    // wildcards.
    EXPECT_EQ(g.windows[0].text(), "main") << key;
    EXPECT_EQ(g.windows[1].text(), "splash") << key;
    EXPECT_TRUE(g.webviews.empty()) << key;
    EXPECT_FALSE(g.scope) << key;
  }
}

TEST(AllowedCommands, LookupIsExactOverTheWholeKey) {
  EXPECT_TRUE(table().contains("plugin:app|version"));
  // Each key misses by little: case, a blank at either end, a lost last letter, a missing prefix
  // or another separator. "plugin:core:app|version" keeps the "core:" of the manifest key, which
  // command keys drop.
  for (const char* near : {"plugin:app|Version", "Plugin:app|version", "plugin:app|version ", " plugin:app|version",
                           "plugin:core:app|version", "core:app|version", "plugin:app|versio", "plugin:app:version"})
    EXPECT_FALSE(table().contains(near)) << near;
}

TEST(AllowedCommands, AuthorisationByKeyContentAndWindow) {
  // Filled with copies of the shared manifests and table, the two things the authorisation works
  // from.
  trellis::AccessTables tables;
  tables.manifests = manifests();
  tables.allowed_commands = table();

  const char* granted[] = {"plugin:app|version", "plugin:window|title", "plugin:menu|set_as_windows_menu_for_nsapp"};
  // Two real-looking commands outside the default set and one misspelt key: all must be refused in
  // every combination.
  const char* refused[] = {"plugin:window|close", "plugin:app|app_hide", "plugin:core:app|version"};
  const std::pair<const char*, bool> contents[] = {{"quarmo://localhost/loading.html", true},
                                                   {"http://127.0.0.1:41234/", false}};
  // Two labels that are granted, then the same word in another case, one with a letter added, and
  // an unrelated one.
  const char* windows[] = {"main", "splash", "Main", "mainx", "other"};

  // Tries 2 addresses with 5 windows, 10 combinations for each key. For a granted key exactly 2
  // pass: the local page in "main" and in "splash".
  auto check = [&](const char* key, bool key_granted) {
    for (const auto& [url, local] : contents)
      for (const char* window : windows) {
        // All three conditions must hold together: the key is in the table, the content is local,
        // and the window is one of the two named.
        const bool expected = key_granted && local && (std::string(window) == "main" || std::string(window) == "splash");
        // The web view's label never helps: no grant has web-view patterns.
        auto applying = trellis::authorize(tables, key, window, "splash", local, url);
        // The function returns the grants that apply, so an empty result means refusal.
        EXPECT_EQ(!applying.empty(), expected) << key << " in window " << window << " at " << url;
      }
  };
  for (const char* key : granted) check(key, true);
  for (const char* key : refused) check(key, false);
}

}  // namespace
