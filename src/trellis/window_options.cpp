#include "trellis/window_options.h"

#include <string_view>
#include <variant>

#include "trellis/builder.h"

namespace trellis {

std::string page_url(const WindowPage& page) {
  if (const auto* external = std::get_if<ExternalPage>(&page)) return external->url;
  std::string_view path = std::get<AppPage>(page).path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);  // the origin ends in "/"
  return std::string(kAppOrigin) + std::string(path);
}

WindowDefinition definition_for(const WindowSpec& spec) {
  WindowDefinition definition;
  definition.label = spec.label;
  definition.page = ExternalPage{spec.url.str()};
  definition.title = spec.title;
  definition.width = spec.width;
  definition.height = spec.height;
  definition.center = spec.center;
  if (spec.min_inner_size) {
    definition.min_width = spec.min_inner_size->first;
    definition.min_height = spec.min_inner_size->second;
  }
  return definition;
}

}  // namespace trellis
