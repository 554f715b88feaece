// One application window: a wx frame around one web view, labelled like the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "trellis/app.h"
#include "trellis/manifest.h"
#include "trellis/wx/native.h"

class wxWebView;
class wxCommandEvent;
class wxDialog;

namespace trellis::toolkit {

class ShellApp;

class ShellFrame final : public wxFrame, private native::WindowObserver {
 public:
  // Creates the frame (not yet shown, without content); build() fills it.
  ShellFrame(ShellApp& app, const WindowDefinition& definition);
  ~ShellFrame() override;

  // Adds the menu bar, the icon and the web view, sizes and places the frame. Throws
  // trellis::Error when the web view cannot be created; the caller then destroys the frame.
  void build();
  // From now on the frame's events reach the listeners, and its destruction counts.
  void announce() { announced_ = true; }
  // Shows the frame as the definition asks (visible, focused, maximised, full screen).
  void present();

  const std::string& label() const { return definition_.label; }
  const WindowDefinition& definition() const { return definition_; }
  // Runs a script in the page, once the first page has loaded; its result is dropped.
  void eval(const std::string& script);

  // A new, empty web view in `parent` (not even on about:blank), with what every web view of
  // the shell gets before its first page: the command bridge's scripts and message handler, then
  // the plug-ins' scripts, and no engine error page at the shell's own address. Throws
  // trellis::Error when there is no web view or WebKit does not take the
  // handler (the view then goes with its parent).
  static wxWebView* new_view(const ShellApp& app, wxWindow* parent);

  // Asks the page whether it may be left, as a browser does before it closes a tab: its
  // beforeunload handler runs, and when it objects the user chooses. `answer` then gets
  // whether the page may go: true at once for a page without such a handler or whose process
  // does not answer, when its process ends, and when the window goes first.
  void ask_page_to_leave(std::function<void(bool leave)> answer);

 private:
  void emit(WindowEventKind kind);
  void on_close(wxCloseEvent& event);
  void on_menu(wxCommandEvent& event);
  void on_page_settled();
  void connect_bridge();
  // The bridge's answer to a message from this frame's web view; nothing when it is dropped.
  std::optional<std::string> on_bridge_message(const std::string& message, const std::string& page_url);
  void apply_native_options();
  void watch_drags();
  void watch_leaving();
  void page_answered(bool leave);
  void ask_user_to_leave(std::function<void(bool leave)> answer);
  void close_now();
  void apply_size_limits();
  void centre_when_framed();
  void centre_framed(const long extents[4]);

  // What the system reports (native::WindowObserver).
  void drag_moved() override;
  void drag_left() override;
  void drag_dropped() override;
  void bridge_message(std::string message, std::function<void(const std::string&)> reply) override;
  void page_may_leave() override;
  void page_objects_to_leaving(std::function<void(bool leave)> answer) override;
  void framed(const long extents[4]) override { centre_framed(extents); }

  ShellApp& app_;
  WindowDefinition definition_;
  std::string url_;
  wxWebView* view_ = nullptr;
  // The system's signals of this frame and its web view, from the web view's creation on.
  std::unique_ptr<native::WindowSignals> signals_;
  bool announced_ = false;
  bool closing_ = false;
  bool page_ready_ = false;  // scripts wait for the first page: before it, there is none
  std::vector<std::string> pending_scripts_;
  // Whoever waits for the page's answer to ask_page_to_leave().
  std::vector<std::function<void(bool)>> leave_answers_;
  // The question whether to leave the page while it shows (ask_user_to_leave), the page's
  // objections it answers, and whether the page went meanwhile, which ended it.
  wxDialog* question_ = nullptr;
  std::vector<std::function<void(bool)>> objections_;
  bool question_ended_ = false;

  // Drag and drop, as the system reports it (GTK here): a leave comes right before every drop,
  // so a leave is reported only when no drop follows in the same turn of the loop.
  bool dragging_ = false;
  bool leave_pending_ = false;
};

}  // namespace trellis::toolkit
