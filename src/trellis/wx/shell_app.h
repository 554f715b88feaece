// The wx application that carries one trellis run: the declared windows, the windows the
// program asks for, their events, and the end of the loop. Everything here runs on the main
// thread; other threads reach it only through ShellRuntime, which hands work over with
// CallAfter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <wx/app.h>
#include <wx/icon.h>

#include "trellis/app.h"
#include "trellis/bridge.h"
#include "trellis/manifest.h"
#include "trellis/window_table.h"
#include "trellis/wx/spare_view.h"

namespace trellis::toolkit {

class ShellFrame;

// What the builder hands to the run.
struct ShellParts {
  SetupHook setup;
  std::vector<WindowEventListener> listeners;
  bool default_menu = true;
  std::array<std::uint8_t, 16> key{};
};

class ShellApp final : public wxApp {
 public:
  ShellApp(ShellParts parts, AppManifest manifest);

  bool OnInit() override;
  bool OnExceptionInMainLoop() override;

  // A window that the program asked for at run time (its label is already reserved). A
  // failure is reported on standard error and frees the label.
  void open_requested(const WindowDefinition& definition);
  ShellFrame* find(std::string_view label);

  // Called by a frame as it is deleted: forgets it, reports its destruction to the listeners
  // and, when it was the last window, ends the loop with status 0.
  void window_gone(const std::string& label);
  void emit(const std::string& label, WindowEventKind kind);

  // Ends the event loop; the run then ends the process with `status`.
  void end_loop(int status);
  // Called by a frame when its first page has loaded or failed.
  void page_settled();
  // The menu's Quit: the shell's own exit, status 0, with no window events, once every page
  // may be left (see ShellFrame::ask_page_to_leave).
  void quit();
  // The menu's Hide: minimises every window of the application.
  void hide_all();
  void show_about(wxWindow* parent);
  // A later start of the application asked for it to come forward: brings forward the shown
  // window opened last.
  void come_forward();

  const AppManifest& manifest() const { return manifest_; }
  const Bridge& bridge() const { return bridge_; }
  // The labels of the windows that exist, in label order.
  std::vector<std::string> labels() const;
  bool default_menu() const { return parts_.default_menu; }
  const wxIcon& window_icon() const { return icon_; }
  int exit_status() const { return exit_status_; }
  // Whether the loop has stopped taking work (it is ending); safe from any thread.
  bool ending() const { return table_.ending(); }
  // The spare web view, moved into `parent`; null before it is made and once it is taken.
  wxWebView* take_spare_view(wxWindow* parent) { return spare_.take(parent); }

 private:
  void start();
  ShellFrame* open_window(const WindowDefinition& definition);

  ShellParts parts_;
  AppManifest manifest_;
  Bridge bridge_;  // refers to manifest_
  WindowTable table_;
  std::shared_ptr<Runtime> runtime_;
  AppHandle handle_;
  wxIcon icon_;
  std::map<std::string, ShellFrame*, std::less<>> frames_;
  // A web view made ready for the first window the program builds at run time, once the
  // first window's page is there, unless the program has built one already.
  bool spare_queued_ = false;
  bool run_time_window_opened_ = false;
  SpareWebView spare_;
  int exit_status_ = 0;
};

}  // namespace trellis::toolkit
