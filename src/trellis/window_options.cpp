/*
 * Turns a page into the address to load, and a run-time window request into a definition by
 * copying its fields.
 */
#include "trellis/window_options.h"

#include <string_view>
#include <variant>

#include "trellis/builder.h"

namespace trellis {

std::string page_url(const WindowPage& page) {
  if (const auto* external = std::get_if<ExternalPage>(&page)) return external->url;
  std::string_view path = std::get<AppPage>(page).path;
  // Only one slash goes: "/a.html" and "a.html" give the same address, and an empty path gives the
  // origin itself.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);  // the origin ends in "/"
  return std::string(kAppOrigin) + std::string(path);
}

WindowDefinition definition_for(const WindowSpec& request) {
  WindowDefinition definition;
  definition.label = request.label;
  definition.page = ExternalPage{request.url.str()};
  definition.title = request.title;
  definition.width = request.width;
  definition.height = request.height;
  definition.center = request.center;
  // Without a minimum size both fields keep the definition's defaults.
  if (request.min_inner_size) {
    definition.min_width = request.min_inner_size->first;
    definition.min_height = request.min_inner_size->second;
  }
  return definition;
}

}  // namespace trellis
