// How the shell's web views paint on this machine.
//
// WebKitGTK paints with its DMA-BUF renderer by default. On a machine without a GPU render
// node that renderer draws every frame through software GL in the web process: about half as
// much memory again, three times the CPU while a page animates, and a splash page that shows a
// second later. There the shell's web views paint without it, unless the user has chosen
// (either of WebKit's variables for it set, to anything).
#pragma once

#include <filesystem>

namespace trellis {

// Whether `dri_folder` holds a GPU render node ("renderD128" and the like).
bool has_render_node(const std::filesystem::path& dri_folder);

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1 in the process environment when the machine has no
// render node in `dri_folder` and the user has chosen nothing. Call before WebKit starts, while
// no other thread reads the environment; the setting stays for the life of the process, since
// WebKit may read it whenever it starts a web process. The programs the shell starts do not
// get it (see program_environment).
void choose_web_renderer(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace trellis
