/*
 * Builds a fresh menu tree on each call; the caller owns the bar until a frame takes it. No
 * handler is bound here: a chosen entry is known by its id.
 */
#include "trellis/wx/default_menu.h"

#include <wx/menu.h>

namespace trellis::toolkit {

wxMenuBar* make_default_menu(const std::string& product) {
  const wxString name = wxString::FromUTF8(product);

  auto* application = new wxMenu;
  application->Append(wxID_ABOUT, "About " + name);
  application->AppendSeparator();
  application->Append(kMenuServices, "Services", new wxMenu)->Enable(false);
  application->AppendSeparator();
  application->Append(kMenuHideApp, "Hide " + name);
  application->Append(kMenuHideOthers, "Hide Others")->Enable(false);
  application->AppendSeparator();
  // The text after the tab is the shortcut, not the label: for "Quarmo" the entry reads "Quit
  // Quarmo" and answers to Ctrl+Q.
  application->Append(wxID_EXIT, "Quit " + name + "\tCtrl+Q");

  auto* file = new wxMenu;
  file->Append(wxID_CLOSE, "Close Window\tCtrl+W");

  auto* edit = new wxMenu;
  edit->Append(wxID_UNDO, "Undo\tCtrl+Z");
  edit->Append(wxID_REDO, "Redo\tCtrl+Shift+Z");
  edit->AppendSeparator();
  edit->Append(wxID_CUT, "Cut\tCtrl+X");
  edit->Append(wxID_COPY, "Copy\tCtrl+C");
  edit->Append(wxID_PASTE, "Paste\tCtrl+V");
  edit->Append(wxID_SELECTALL, "Select All\tCtrl+A");

  auto* view = new wxMenu;
  view->Append(kMenuToggleFullScreen, "Toggle Full Screen\tF11");

  auto* window = new wxMenu;
  window->Append(wxID_ICONIZE_FRAME, "Minimize\tCtrl+M");
  window->Append(wxID_MAXIMIZE_FRAME, "Zoom");
  window->AppendSeparator();
  // Shares its id with File's entry, so one handler can serve both; the shortcut is set on that
  // one alone.
  window->Append(wxID_CLOSE, "Close Window");

  auto* bar = new wxMenuBar;
  // Appending passes each menu to the bar, which deletes it.
  bar->Append(application, name);
  bar->Append(file, "File");
  bar->Append(edit, "Edit");
  bar->Append(view, "View");
  bar->Append(window, "Window");
  bar->Append(new wxMenu, "Help");
  return bar;
}

}  // namespace trellis::toolkit
