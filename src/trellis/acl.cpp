/*
 * Decides which grants let a command call through. The denied table is consulted first and
 * overrides any grant; after that a grant must fit both the content and the caller. The caller
 * supplies the local flag, and authorize does not derive it from the page address.
 */
#include "trellis/acl.h"

#include <algorithm>
#include <string>
#include <variant>

#include "trellis/builder.h"
#include "trellis/url.h"

namespace trellis {

namespace {

// An empty pattern list matches nothing, so a grant with neither web-view nor window patterns
// never applies.
bool any_matches(const std::vector<Pattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const Pattern& p) { return p.matches(label); });
}

bool context_applies(const ExecutionContext& context, bool local, std::string_view page_url) {
  if (std::holds_alternative<LocalContext>(context)) return local;
  const auto& remote = std::get<RemoteContext>(context);
  // A remote grant without its compiled pattern covers nothing rather than everything.
  return !local && remote.compiled && remote.compiled->matches(page_url);
}

}  // namespace

bool is_local_content(std::string_view url) {
  // Parsed once, on the first call, and outside the try, so a failure here reaches the caller
  // instead of reading as "remote".
  static const Url origin = Url::parse(kAppOrigin);
  try {
    Url page = Url::parse(url);
    return page.scheme() == origin.scheme() && page.host() == origin.host();
  } catch (const Error&) {
    return false;
  }
}

std::vector<const CommandGrant*> authorize(const AccessTables& tables, std::string_view key,
                                           std::string_view window_label,
                                           std::string_view webview_label, bool local,
                                           std::string_view page_url) {
  std::vector<const CommandGrant*> applying;
  const std::string command(key);
  if (tables.denied_commands.contains(command)) return applying;
  auto entry = tables.allowed_commands.find(command);
  if (entry == tables.allowed_commands.end()) return applying;

  for (const CommandGrant& grant : entry->second) {
    if (!context_applies(grant.context, local, page_url)) continue;
    // Either match is enough: a window pattern covers every web view in that window.
    if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label))
      applying.push_back(&grant);
  }
  return applying;
}

}  // namespace trellis
