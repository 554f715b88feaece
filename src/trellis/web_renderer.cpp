/*
 * Scans a folder for names that begin with "renderD" and turns WebKit's DMA-BUF renderer off
 * through the environment when none turns up.
 */
#include "trellis/web_renderer.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace trellis {

bool has_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  // With the error code a missing or unreadable folder does not throw; it counts as having no
  // render node.
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

void choose_web_renderer(const std::filesystem::path& dri_folder) {
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr ||
      std::getenv("WEBKIT_FORCE_DMABUF_RENDERER") != nullptr) {
    return;  // the user's choice
  }
  if (!has_render_node(dri_folder)) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
}

}  // namespace trellis
