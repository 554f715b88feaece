// The shell's default application menu, as a menu bar for a decorated window: the application
// menu (titled with the product name), File, Edit, View, Window and Help.
#pragma once

#include <string>

#include <wx/defs.h>

class wxMenuBar;

namespace trellis::toolkit {

// Entries without a stock id of their own.
enum MenuId : int {
  kMenuServices = wxID_HIGHEST + 1,
  kMenuHideApp,
  kMenuHideOthers,
  kMenuToggleFullScreen,
};

// A new menu bar; each frame needs its own. Entries with no meaning here (Services, Hide
// Others) are present and disabled.
wxMenuBar* make_default_menu(const std::string& product);

}  // namespace trellis::toolkit
