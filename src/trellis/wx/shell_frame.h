// One application window: a wx frame around one web view, labelled like the window.
#pragma once

#include <string>
#include <vector>

#include <wx/frame.h>

#include "trellis/app.h"
#include "trellis/manifest.h"

class wxWebView;
class wxCommandEvent;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace trellis::toolkit {

class ShellApp;

class ShellFrame final : public wxFrame {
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
  // the shell gets before its first page: the command bridge's script and message handler, then
  // the plug-ins' scripts. Throws trellis::Error when there is no web view or WebKit does not take the
  // handler (the view then goes with its parent).
  static wxWebView* new_view(const ShellApp& app, wxWindow* parent);

 private:
  void emit(WindowEventKind kind);
  void on_close(wxCloseEvent& event);
  void on_menu(wxCommandEvent& event);
  void on_page_settled();
  void connect_bridge();
  void on_bridge_message(const std::string& message, const std::string& page_url);
  void apply_native_options();
  void watch_drags();
  void apply_size_limits();
  void centre_when_framed();
  void centre_framed(const long extents[4]);

  ShellApp& app_;
  WindowDefinition definition_;
  std::string url_;
  wxWebView* view_ = nullptr;
  // The web view's content manager, held while the bridge's message signal is connected to it.
  WebKitUserContentManager* content_ = nullptr;
  unsigned long message_signal_ = 0;
  bool announced_ = false;
  bool closing_ = false;
  bool page_ready_ = false;  // scripts wait for the first page, or they would run in about:blank
  std::vector<std::string> pending_scripts_;

  // Drag and drop, as GTK reports it: a leave comes right before every drop, so a leave is
  // reported only when no drop follows in the same turn of the loop.
  bool dragging_ = false;
  bool leave_pending_ = false;
  unsigned long drag_signals_[3] = {};  // on the web view's widget, which may outlive the frame
  // Waits for the window manager's first report of the frame's decorations (see build()).
  unsigned long frame_extents_signal_ = 0;
  friend struct DragSignals;
  friend struct FrameExtentsSignal;
  friend struct BridgeSignal;
};

}  // namespace trellis::toolkit
