// native.h on GTK and WebKitGTK: wx's windows are GTK windows, its web view a WebKitWebView.
#include "trellis/wx/native.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <webkit2/webkit2.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/webview.h>

#include "trellis/acl.h"
#include "trellis/builder.h"

namespace trellis::toolkit::native {

namespace {

WebKitWebView* web_view(wxWebView& view) {
  return static_cast<WebKitWebView*>(view.GetNativeBackend());
}

// Every handler of a signal here is noexcept: nothing may unwind through GLib's C code, and a
// failure inside one, a failed allocation among them, ends the process there.

// The shell's windows are the ones the application declares or builds; a page opens none.
// WebKit asks for a web view for every new window (window.open, a link's "Open Link in New
// Window"). wx's own handler of that request hands it a web view, on which WebKit then aborts
// the process, reading window features it never set. Without a web view the request comes to
// nothing, and window.open returns null.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
  return nullptr;
}

// ... and the context menu offers no entry that would ask for one.
gboolean drop_new_window_entries(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                 WebKitHitTestResult*, gpointer) noexcept {
  static constexpr WebKitContextMenuAction kOpensWindow[] = {
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
  };
  std::vector<WebKitContextMenuItem*> doomed;
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (std::ranges::find(kOpensWindow, webkit_context_menu_item_get_stock_action(item)) !=
        std::end(kOpensWindow)) {
      doomed.push_back(item);
    }
  }
  for (auto* item : doomed) webkit_context_menu_remove(menu, item);
  return FALSE;  // the menu shows, without them
}

}  // namespace

std::string no_display_description() {
  // The toolkit's own setting, named only to describe the failure.
  const char* display = g_getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return "cannot open a display: DISPLAY is not set";
  return "cannot open the display \"" + std::string(display) + "\"";
}

void add_bridge_scripts(wxWebView& view, const std::string& keyed, const std::string& keyless) {
  auto* content = webkit_web_view_get_user_content_manager(web_view(view));
  const std::string own_documents = std::string(kAppOrigin) + "*";
  const char* const own[] = {own_documents.c_str(), nullptr};
  const std::pair<const std::string&, bool> scripts[] = {{keyed, true}, {keyless, false}};
  for (const auto& [source, is_keyed] : scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), is_keyed ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, is_keyed ? own : nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

void refuse_new_windows(wxWebView& view) {
  auto* web = web_view(view);
  // wx's handlers of the new-window request go; the shell's refuses every one.
  const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  while (const gulong handler = g_signal_handler_find(web, G_SIGNAL_MATCH_ID, create, 0, nullptr,
                                                      nullptr, nullptr)) {
    g_signal_handler_disconnect(web, handler);
  }
  g_signal_connect(web, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(web, "context-menu", G_CALLBACK(drop_new_window_entries), nullptr);
}

bool register_bridge_handler(wxWebView& view) {
  // Registered on WebKit directly: wx's own registration also evaluates a script and waits for
  // the answer, spinning the loop until the new web process is up, before the window may show.
  return webkit_user_content_manager_register_script_message_handler_with_reply(
             webkit_web_view_get_user_content_manager(web_view(view)), "trellis", nullptr) != FALSE;
}

void no_error_page_at_own_address(wxWebView& view) {
  g_signal_connect(web_view(view), "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) noexcept -> gboolean {
                     return uri != nullptr && is_local_content(uri) ? TRUE : FALSE;
                   }),
                   nullptr);
}

void apply_options(wxTopLevelWindow& window, wxWebView& view, const WindowDefinition& definition) {
  const WindowDefinition& d = definition;
  auto* gtk_window = GTK_WINDOW(window.GetHandle());
  if (!d.focusable) gtk_window_set_accept_focus(gtk_window, FALSE);
  if (d.always_on_bottom) gtk_window_set_keep_below(gtk_window, TRUE);
  if (d.visible_on_all_workspaces) gtk_window_stick(gtk_window);
  if (!d.scripts) {
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web_view(view)), FALSE);
  }
}

// The limits go in as the window's own geometry hints. They hold the web view's area plus the
// menu bar above it, and never the window manager's decorations, which GTK keeps out of its
// hints. (wx's client-size limits go through its guess of the decorations: made before a
// window manager has framed the window and corrected after, they let the web view shrink below
// its minimum.)
void limit_inner_size(wxFrame& frame, const SizeLimits& limits) {
  const SizeLimits& d = limits;
  int flags = 0;
  GdkGeometry hints{};
  int menu_bar = 0;
  if (wxMenuBar* bar = frame.GetMenuBar()) {
    gtk_widget_get_preferred_height(GTK_WIDGET(bar->GetHandle()), nullptr, &menu_bar);
  }
  if (d.min_width || d.min_height) {
    flags |= GDK_HINT_MIN_SIZE;
    hints.min_width = d.min_width ? *d.min_width : 1;
    hints.min_height = (d.min_height ? *d.min_height : 1) + menu_bar;
  }
  if (d.max_width || d.max_height) {
    flags |= GDK_HINT_MAX_SIZE;
    hints.max_width = d.max_width ? *d.max_width : G_MAXINT;
    hints.max_height = d.max_height ? *d.max_height + menu_bar : G_MAXINT;
  }
  if (flags != 0) {
    gtk_window_set_geometry_hints(GTK_WINDOW(frame.GetHandle()), nullptr, &hints,
                                  static_cast<GdkWindowHints>(flags));
  }
}

wxSize undecorated_size(wxTopLevelWindow& window) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window.GetHandle()), &width, &height);
  return {width, height};
}

void focus_page(wxWebView& view) {
  // wx gives the focus to the scrolled window that it wraps around the web view, and that
  // passes no key on: the keyboard belongs in the web view itself, so that the first keys
  // typed reach the page (its autofocus field, its shortcuts).
  gtk_widget_grab_focus(GTK_WIDGET(view.GetNativeBackend()));
}

void ask_page_to_close(wxWebView& view) { webkit_web_view_try_close(web_view(view)); }

void cancel_message_dialog(wxDialog& dialog) {
  // wx's message dialog is the system's own, run in gtk_dialog_run's loop while it shows.
  GtkWidget* widget = dialog.GetHandle();
  if (widget != nullptr && GTK_IS_DIALOG(widget)) {
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
  }
}

void bring_forward(wxTopLevelWindow& window) {
  if (window.IsIconized()) window.Iconize(false);
  auto* widget = window.GetHandle();
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) {
    window.Raise();
    return;
  }
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
#endif
  gtk_window_present_with_time(GTK_WINDOW(widget), time);
}

// The handlers of one window's signals get its Connections as their data.
struct WindowSignals::Connections {
  wxTopLevelWindow& window;
  wxWebView& view;
  WindowObserver& observer;
  // The web view's content manager, held while the bridge's message signal is connected to it.
  WebKitUserContentManager* content = nullptr;
  unsigned long message_signal = 0;
  // Waits for the window manager's first report of the frame's decorations.
  unsigned long frame_extents_signal = 0;
};

namespace {

using Connections = WindowSignals::Connections;

// GTK's drag-and-drop signals on the web view's widget. A drag from outside the application
// that carries files or addresses is the window shell's own: WebKit never sees it (its
// default would load what was dropped in place of the page), and the shell reports it and
// takes the drop. Every other drag, such as one within the page, goes on to WebKit as well.
struct DragSignals {
  static bool shell_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) return false;  // from this application
    static const GdkAtom kUris = gdk_atom_intern_static_string("text/uri-list");
    static const GdkAtom kUrl = gdk_atom_intern_static_string("_NETSCAPE_URL");
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
      const auto atom = static_cast<GdkAtom>(target->data);
      if (atom == kUris || atom == kUrl) return true;
    }
    return false;
  }
  static gboolean motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                         gpointer data) noexcept {
    static_cast<Connections*>(data)->observer.drag_moved();
    if (!shell_drag(context)) return FALSE;
    const GdkDragAction offered = gdk_drag_context_get_actions(context);
    gdk_drag_status(context,
                    (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                                                : gdk_drag_context_get_suggested_action(context),
                    time);
    return TRUE;
  }
  static void leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) noexcept {
    if (shell_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
    static_cast<Connections*>(data)->observer.drag_left();
  }
  static gboolean drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                       gpointer data) noexcept {
    static_cast<Connections*>(data)->observer.drag_dropped();
    if (!shell_drag(context)) return FALSE;
    gtk_drag_finish(context, TRUE, FALSE, time);
    return TRUE;
  }
};

// The window manager's report of the decorations it put around the frame.
struct FrameExtentsSignal {
  static gboolean changed(GtkWidget* widget, GdkEventProperty* event, gpointer data) noexcept {
    static const GdkAtom kFrameExtents = gdk_atom_intern_static_string("_NET_FRAME_EXTENTS");
    if (event->atom != kFrameExtents || event->state != GDK_PROPERTY_NEW_VALUE) return FALSE;
    auto* connections = static_cast<Connections*>(data);
    g_signal_handler_disconnect(widget, connections->frame_extents_signal);  // only the first one
    connections->frame_extents_signal = 0;
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* value = nullptr;
    // Four 32-bit items (left, right, top, bottom), asked for in bytes; they come as longs, as
    // Xlib hands them.
    if (gdk_property_get(event->window, kFrameExtents, gdk_atom_intern_static_string("CARDINAL"),
                         0, 4 * 4, FALSE, &type, &format, &length, &value)) {
      if (format == 32 && length == static_cast<gint>(4 * sizeof(long))) {
        connections->observer.framed(reinterpret_cast<const long*>(value));
      }
      g_free(value);
    }
    return FALSE;
  }
};

// WebKit's signal for a message a document posted to the "trellis" handler. The answer goes
// back to that message's own promise, in the document that posted it, whatever the view shows
// by the time it is ready and whichever frame the document is in.
struct BridgeSignal {
  // The message's reply, held until it is answered; dropped unanswered, WebKit answers it with
  // undefined.
  struct Reply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;  // the message's, in which the answer is made
    Reply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
    void send(const std::string& answer) const {
      JSCValue* value = jsc_value_new_string(context, answer.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    }
  };

  static gboolean received(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) noexcept {
    gchar* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);
    auto held = std::make_shared<const Reply>(reply, jsc_value_get_context(value));
    static_cast<Connections*>(data)->observer.bridge_message(
        std::move(message), [held](const std::string& answer) { held->send(answer); });
    return TRUE;  // answered later, through `held`
  }
};

// WebKit's signals about leaving the page: "close" once the page may go (after
// webkit_web_view_try_close), the question of a beforeunload handler that objects, and the end
// of the page's process.
struct LeaveSignals {
  // The beforeunload handler's question, held until it is answered. Dropped unanswered (its
  // window went first), it is answered as a Stay: the page starts nothing more, such as a
  // navigation, in a web view that goes anyway. WebKit gets its dialog closed either way.
  class Question {
   public:
    explicit Question(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {}
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;
    ~Question() {
      answer(false);
      webkit_script_dialog_unref(dialog_);
    }
    void answer(bool leave) {
      if (answered_) return;
      answered_ = true;
      webkit_script_dialog_confirm_set_confirmed(dialog_, leave);
      webkit_script_dialog_close(dialog_);
    }

   private:
    WebKitScriptDialog* dialog_;
    bool answered_ = false;
  };

  // Also when a page's script closes its window: with no close asked, that changes nothing.
  static void close(WebKitWebView*, gpointer data) noexcept {
    static_cast<Connections*>(data)->observer.page_may_leave();
  }
  static gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                gpointer data) noexcept {
    // Alerts, confirms and prompts keep WebKit's own dialogs.
    if (webkit_script_dialog_get_dialog_type(dialog) !=
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      return FALSE;
    }
    // Answered later, outside WebKit's signal: the page waits for it meanwhile.
    auto question = std::make_shared<Question>(dialog);
    static_cast<Connections*>(data)->observer.page_objects_to_leaving(
        [question](bool leave) { question->answer(leave); });
    return TRUE;
  }
  // The page's process ended: it crashed or was killed. A page that is gone holds nothing: it
  // may go at once, whatever WebKit still makes of a close asked before.
  static void process_gone(WebKitWebView*, WebKitWebProcessTerminationReason,
                           gpointer data) noexcept {
    static_cast<Connections*>(data)->observer.page_may_leave();
  }
};

}  // namespace

WindowSignals::WindowSignals(wxTopLevelWindow& window, wxWebView& view, WindowObserver& observer)
    : connections_(std::make_unique<Connections>(Connections{window, view, observer})) {}

WindowSignals::~WindowSignals() {
  Connections* c = connections_.get();
  // The web view's drags, its close and its dialogs no longer concern the window.
  g_signal_handlers_disconnect_by_data(c->view.GetNativeBackend(), c);
  if (c->frame_extents_signal != 0) {
    g_signal_handler_disconnect(c->window.GetHandle(), c->frame_extents_signal);
  }
  // The content manager can outlive the window; no message may reach it once it is gone.
  if (c->content != nullptr) {
    if (c->message_signal != 0) g_signal_handler_disconnect(c->content, c->message_signal);
    g_object_unref(c->content);
  }
}

void WindowSignals::hear_bridge() {
  Connections* c = connections_.get();
  c->content = WEBKIT_USER_CONTENT_MANAGER(
      g_object_ref(webkit_web_view_get_user_content_manager(web_view(c->view))));
  c->message_signal = g_signal_connect(c->content, "script-message-with-reply-received::trellis",
                                       G_CALLBACK(BridgeSignal::received), c);
}

void WindowSignals::hear_leaving() {
  Connections* c = connections_.get();
  auto* web = web_view(c->view);
  g_signal_connect(web, "close", G_CALLBACK(LeaveSignals::close), c);
  g_signal_connect(web, "script-dialog", G_CALLBACK(LeaveSignals::script_dialog), c);
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(LeaveSignals::process_gone), c);
}

void WindowSignals::hear_drags() {
  Connections* c = connections_.get();
  auto* widget = GTK_WIDGET(c->view.GetNativeBackend());
  g_signal_connect(widget, "drag-motion", G_CALLBACK(DragSignals::motion), c);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(DragSignals::leave), c);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(DragSignals::drop), c);
}

void WindowSignals::hear_framing() {
  Connections* c = connections_.get();
  c->frame_extents_signal = g_signal_connect(c->window.GetHandle(), "property-notify-event",
                                             G_CALLBACK(FrameExtentsSignal::changed), c);
}

}  // namespace trellis::toolkit::native
