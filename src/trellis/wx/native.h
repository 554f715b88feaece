// What the toolkit backend needs of the system's web view and windows beyond what wxWidgets
// offers: the engine's scripts, signals and settings, the window manager's hints and reports.
// Declared in wx and standard types alone; one implementation per system, chosen by the
// build: native_gtk.cpp and native_gtk_scheme.cpp (GTK and WebKitGTK) here, a macOS one
// (AppKit and WKWebView) beside them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/gdicmn.h>

#include "trellis/manifest.h"

class wxDialog;
class wxFrame;
class wxTopLevelWindow;
class wxWebView;

namespace trellis::toolkit::native {

// ---- The process ----

// Registers the shell's own scheme, "quarmo", once for the whole process, before the first web
// view exists: the asset table served to every web view. It is registered with the engine's
// default context directly rather than per web view through wx, so that no request can reach a
// web view that is already gone. `assets` may be null (every request is then not found) and
// must outlive the process's web views.
void serve_app_scheme(const Assets* assets);

// Why the toolkit could not start: the display it could not open, for the user to read.
std::string no_display_description();

// ---- A new web view, before its first page ----

// Adds the command bridge's two scripts, run at the start of each document: `keyed` (the one
// with the run's key) for the shell's own documents in the top frame only, then `keyless` for
// every document and frame (which steps aside where the first is there already). No other
// document ever holds the key, so none of their calls can pass for the shell's own.
void add_bridge_scripts(wxWebView& view, const std::string& keyed, const std::string& keyless);

// The shell's windows are the ones the application declares or builds; a page opens none.
// Every request of the engine for a new window (window.open, a link's "Open Link in New
// Window") comes to nothing, window.open returns null, and the context menu offers no entry
// that would ask for one.
void refuse_new_windows(wxWebView& view);

// Registers the command bridge's message handler, "trellis", whose messages each wait for a
// reply (WindowSignals::hear_bridge hears them). False when the engine does not take it.
bool register_bridge_handler(wxWebView& view);

// The engine's error page for a failed load takes the failed address as its own: at the
// shell's address it would be a document there that the shell did not serve. No error page
// there; the view keeps the page it had.
void no_error_page_at_own_address(wxWebView& view);

// ---- A window and its web view ----

// Gives the web view's pages at the shell's own address the look of an application, not of a
// document: their text cannot be selected and the pointer stays the arrow. Pages elsewhere
// are left as they are.
void style_app_pages(wxWebView& view);

// The definition's options that wx does not know: whether the window takes the focus, stays
// below the others, shows on every workspace, and whether its page runs scripts.
void apply_options(wxTopLevelWindow& window, wxWebView& view, const WindowDefinition& definition);

// The limits of a window's inner size, the web view's area, in logical pixels; a side without
// a value is unlimited.
struct SizeLimits {
  std::optional<int> min_width, min_height, max_width, max_height;
};

// Holds the web view's area of `frame` (below its menu bar, if it has one) within `limits`,
// whatever the window manager's decorations. Call once the menu bar is in place.
void limit_inner_size(wxFrame& frame, const SizeLimits& limits);

// The size of the window's own area, menu bar included and the window manager's decorations
// left out.
wxSize undecorated_size(wxTopLevelWindow& window);

// Gives the keyboard to the page itself, so that the first keys typed reach it (its autofocus
// field, its shortcuts). Call after the window took the focus.
void focus_page(wxWebView& view);

// Asks the page whether it may be left, as a browser does before it closes a tab: its
// beforeunload handler runs. The answer comes through WindowObserver: page_may_leave at once
// for a page without such a handler or whose process does not answer, and after the user
// chose to leave; page_objects_to_leaving when the handler objects.
void ask_page_to_close(wxWebView& view);

// Ends a wxMessageDialog while its ShowModal runs, which then returns wxID_CANCEL. (The
// system's message dialog runs a loop of its own, which wx's EndModal does not end.)
void cancel_message_dialog(wxDialog& dialog);

// For a later start of the same application (trellis/single_instance.h), which brings the
// running one's window in front of the user: restores `window` if it is minimised, raises it and asks the window manager to make it the
// active window. The request carries the X server's present time, not the time of this
// process's last input, which may be long past: a window manager that prevents focus stealing
// judges the request by it, and marks the window as wanting attention if it refuses.
void bring_forward(wxTopLevelWindow& window);

// What the system reports to a window about its web view and its frame, once WindowSignals
// listens for it. Every call comes on the main thread, inside the system's dispatch: nothing
// may unwind out of it, and work that may take long or destroy the window comes after.
class WindowObserver {
 public:
  // A drag is over the web view: it came in or moved on.
  virtual void drag_moved() = 0;
  // A drag left the web view. The system reports a leave right before every drop too.
  virtual void drag_left() = 0;
  // A drag was dropped on the web view.
  virtual void drag_dropped() = 0;
  // A document posted `message` to the command bridge. `reply(answer)`, on the main thread and
  // at most once, answers that message's own promise in the document that posted it, whatever
  // the view shows by then and whichever frame the document is in; dropped unanswered, the
  // promise gets undefined.
  virtual void bridge_message(std::string message,
                              std::function<void(const std::string& answer)> reply) = 0;
  // The page may go: after ask_page_to_close, and once its process has ended (a page that is
  // gone holds nothing). Also when a page's script closes its window.
  virtual void page_may_leave() = 0;
  // The page's beforeunload handler objects to leaving; the page waits until `answer(leave)`,
  // called once on the main thread, says whether it goes. Leaving, page_may_leave follows
  // when a close asked.
  virtual void page_objects_to_leaving(std::function<void(bool leave)> answer) = 0;
  // The window manager's first report of the decorations it put around the frame, in pixels:
  // left, right, top, bottom.
  virtual void framed(const long extents[4]) = 0;

 protected:
  ~WindowObserver() = default;
};

// The system's signals of one window and its web view, each heard once asked for. Destroying
// it disconnects them all: nothing of the web view, whose widget and content can outlive the
// window, may reach the observer once it is gone. `window`, `view` and `observer` must outlive
// it.
class WindowSignals {
 public:
  WindowSignals(wxTopLevelWindow& window, wxWebView& view, WindowObserver& observer);
  WindowSignals(const WindowSignals&) = delete;
  WindowSignals& operator=(const WindowSignals&) = delete;
  ~WindowSignals();

  // The command bridge's messages (bridge_message).
  void hear_bridge();
  // The page's answers about leaving (page_may_leave, page_objects_to_leaving).
  void hear_leaving();
  // Drag and drop over the web view (drag_moved, drag_left, drag_dropped). A drag from outside
  // the application that carries files or addresses is the window shell's own: the engine
  // never sees it, and the shell takes the drop. Every other drag, such as one within the
  // page, goes on to the engine as well.
  void hear_drags();
  // The window manager's first report of the frame's decorations (framed), where one frames
  // the window.
  void hear_framing();

  struct Connections;  // the system's side, defined in the platform's file

 private:
  std::unique_ptr<Connections> connections_;
};

}  // namespace trellis::toolkit::native
