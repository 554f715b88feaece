#include "trellis/wx/shell_frame.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/webview.h>

#include "trellis/acl.h"
#include "trellis/builder.h"
#include "trellis/window_options.h"
#include "trellis/wx/app_scheme.h"
#include "trellis/wx/default_menu.h"
#include "trellis/wx/shell_app.h"
#include "trellis/wx/window_host.h"

namespace trellis::toolkit {

namespace {

long frame_style(const WindowDefinition& d) {
  long style = wxCLIP_CHILDREN;
  if (d.decorations) {
    style |= wxCAPTION | wxSYSTEM_MENU;
    if (d.closable) style |= wxCLOSE_BOX;
    if (d.minimizable) style |= wxMINIMIZE_BOX;
    if (d.maximizable && d.resizable) style |= wxMAXIMIZE_BOX;
    if (d.resizable) style |= wxRESIZE_BORDER;
  } else {
    style |= wxBORDER_NONE;
    if (d.resizable) style |= wxRESIZE_BORDER;
  }
  if (d.always_on_top) style |= wxSTAY_ON_TOP;
  if (d.skip_taskbar) style |= wxFRAME_NO_TASKBAR;
  return style;
}

int logical(double value) { return static_cast<int>(std::lround(value)); }

// The command bridge's two scripts: the one with the run's key for the shell's own documents in
// the top frame only, then the keyless one for every document and frame (which steps aside
// where the first is there already). No other document ever holds the key, so none of their
// calls can pass for the shell's own.
void add_bridge_scripts(wxWebView* view, const Bridge& bridge) {
  auto* content = webkit_web_view_get_user_content_manager(static_cast<WebKitWebView*>(view->GetNativeBackend()));
  const std::string own_documents = std::string(kAppOrigin) + "*";
  const char* const own[] = {own_documents.c_str(), nullptr};
  const std::pair<std::string, bool> scripts[] = {{bridge.init_script(), true}, {bridge.keyless_init_script(), false}};
  for (const auto& [source, keyed] : scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), keyed ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, keyed ? own : nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

// Full screen keeps the menu bar: it is the way back out (View > Toggle Full Screen), and the
// one place where the application's menu lives.
constexpr long kFullScreenStyle = wxFULLSCREEN_ALL & ~wxFULLSCREEN_NOMENUBAR;

// The shell's windows are the ones the application declares or builds; a page opens none.
// WebKit asks for a web view for every new window (window.open, a link's "Open Link in New
// Window"). wx's own handler of that request hands it a web view, on which WebKit then aborts
// the process, reading window features it never set. Without a web view the request comes to
// nothing, and window.open returns null.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// ... and the context menu offers no entry that would ask for one.
gboolean drop_new_window_entries(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                 WebKitHitTestResult*, gpointer) {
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
                         gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    frame->leave_pending_ = false;
    if (!frame->dragging_) {
      frame->dragging_ = true;
      frame->emit(WindowEventKind::DragEnter);
    } else {
      frame->emit(WindowEventKind::DragOver);
    }
    if (!shell_drag(context)) return FALSE;
    const GdkDragAction offered = gdk_drag_context_get_actions(context);
    gdk_drag_status(context,
                    (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                                                : gdk_drag_context_get_suggested_action(context),
                    time);
    return TRUE;
  }
  static void leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    if (shell_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
    frame->leave_pending_ = true;
    frame->CallAfter([frame] {
      if (!frame->leave_pending_) return;
      frame->leave_pending_ = false;
      frame->dragging_ = false;
      frame->emit(WindowEventKind::DragLeave);
    });
  }
  static gboolean drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                       gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    frame->leave_pending_ = false;
    frame->dragging_ = false;
    frame->emit(WindowEventKind::DragDrop);
    if (!shell_drag(context)) return FALSE;
    gtk_drag_finish(context, TRUE, FALSE, time);
    return TRUE;
  }
};

// The window manager's report of the decorations it put around the frame.
struct FrameExtentsSignal {
  static gboolean changed(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
    static const GdkAtom kFrameExtents = gdk_atom_intern_static_string("_NET_FRAME_EXTENTS");
    if (event->atom != kFrameExtents || event->state != GDK_PROPERTY_NEW_VALUE) return FALSE;
    auto* frame = static_cast<ShellFrame*>(data);
    g_signal_handler_disconnect(widget, frame->frame_extents_signal_);  // only the first one
    frame->frame_extents_signal_ = 0;
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* value = nullptr;
    // Four 32-bit items (left, right, top, bottom), asked for in bytes; they come as longs, as
    // Xlib hands them.
    if (gdk_property_get(event->window, kFrameExtents, gdk_atom_intern_static_string("CARDINAL"),
                         0, 4 * 4, FALSE, &type, &format, &length, &value)) {
      if (format == 32 && length == static_cast<gint>(4 * sizeof(long))) {
        frame->centre_framed(reinterpret_cast<const long*>(value));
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
                           gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    gchar* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);
    auto held = std::make_shared<const Reply>(reply, jsc_value_get_context(value));
    // This runs inside WebKit's signal; the answer, and any window work it does, comes after.
    // The view's address, which only remote grants look at, is taken now.
    frame->CallAfter([frame, message = std::move(message), held,
                      url = std::string(frame->view_->GetCurrentURL().utf8_str().data())] {
      if (std::optional<std::string> answer = frame->on_bridge_message(message, url)) held->send(*answer);
    });
    return TRUE;  // answered later, through `held`
  }
};

// WebKit's signals about leaving the page: "close" once the page may go (after
// webkit_web_view_try_close), and the question of a beforeunload handler that objects.
struct LeaveSignals {
  // Also when a page's script closes its window: with no close asked, that changes nothing.
  static void close(WebKitWebView*, gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    frame->CallAfter([frame] { frame->page_answered(true); });
  }
  static gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    // Alerts, confirms and prompts keep WebKit's own dialogs.
    if (webkit_script_dialog_get_dialog_type(dialog) !=
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      return FALSE;
    }
    // Answered later, outside WebKit's signal: the page waits for it meanwhile.
    auto* frame = static_cast<ShellFrame*>(data);
    webkit_script_dialog_ref(dialog);
    frame->CallAfter([frame, dialog] { frame->ask_user_to_leave(dialog); });
    return TRUE;
  }
};

ShellFrame::ShellFrame(ShellApp& app, const WindowDefinition& definition)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(definition.title), wxDefaultPosition,
              wxDefaultSize, frame_style(definition)),
      app_(app),
      definition_(definition),
      url_(page_url(definition.page)) {}

ShellFrame::~ShellFrame() {
  // Nothing of the web view, whose widget can outlive this frame, may reach the frame once it
  // is gone: its drags, its close and its dialogs no longer concern it.
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_->GetNativeBackend(), this);
  if (frame_extents_signal_ != 0) g_signal_handler_disconnect(GetHandle(), frame_extents_signal_);
  // The content manager can outlive this frame; no message may reach it once it is gone.
  if (content_ != nullptr) {
    if (message_signal_ != 0) g_signal_handler_disconnect(content_, message_signal_);
    g_object_unref(content_);
  }
  if (announced_) app_.window_gone(label());
}

void ShellFrame::build() {
  const WindowDefinition& d = definition_;
  if (app_.window_icon().IsOk()) SetIcon(app_.window_icon());
  // The borderless splash has no menu bar; a menu bar needs a frame to sit in.
  if (d.decorations && app_.default_menu()) {
    SetMenuBar(make_default_menu(app_.manifest().package.name));
    Bind(wxEVT_MENU, &ShellFrame::on_menu, this);
  }

  // Created empty first: wx gives a web view its handlers and scripts only once it
  // exists, and the page must not load before they are in place. The spare view is such a
  // view already.
  view_ = app_.take_spare_view(this);
  if (view_ == nullptr) view_ = new_view(app_, this);
  connect_bridge();
  watch_leaving();
  style_app_pages(static_cast<WebKitWebView*>(view_->GetNativeBackend()));
  if (d.user_agent) view_->SetUserAgent(wxString::FromUTF8(*d.user_agent));
  if (d.devtools) view_->EnableAccessToDevTools(*d.devtools);
  apply_native_options();
  view_->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
    event.Skip();
    if (event.GetURL() != "about:blank" || url_ == "about:blank") on_page_settled();
  });
  view_->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& event) {
    event.Skip();
    // A page that failed still takes scripts; a load that was merely replaced is no page.
    if (event.GetInt() != wxWEBVIEW_NAV_ERR_USER_CANCELLED && event.GetURL() != "about:blank") {
      on_page_settled();
    }
  });

  // The inner size is the web view's area: the menu bar sits outside it.
  SetClientSize(logical(d.width), logical(d.height));
  apply_size_limits();
  if (d.x && d.y) {
    Move(logical(*d.x), logical(*d.y));
  } else if (d.center) {
    Centre(wxBOTH);
    centre_when_framed();
  }

  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();  // the frame still lays out the web view
    emit(WindowEventKind::Resized);
  });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    event.Skip();
    emit(WindowEventKind::Moved);
  });
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    event.Skip();
    emit(WindowEventKind::Focused);
  });
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    emit(WindowEventKind::ScaleFactorChanged);
  });
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    event.Skip();
    emit(WindowEventKind::ThemeChanged);
  });
  Bind(wxEVT_CLOSE_WINDOW, &ShellFrame::on_close, this);
  if (d.drag_drop) watch_drags();

  view_->LoadURL(wxString::FromUTF8(url_));
}

wxWebView* ShellFrame::new_view(const ShellApp& app, wxWindow* parent) {
  // Nothing is loaded, not even about:blank, which would stay in the view's history before its
  // first page: that page must be the first entry, so that Back from it leads nowhere.
  wxWebView* view = wxWebView::New(parent, wxID_ANY, wxString(), wxDefaultPosition,
                                   wxDefaultSize, wxWebViewBackendWebKit);
  if (view == nullptr) throw Error("the system web view is not available");
  // Before any script of the page: the bridge first, then the plug-ins' own scripts.
  add_bridge_scripts(view, app.bridge());
  if (const auto& scripts = app.manifest().plugin_init_scripts) {
    for (const auto& script : *scripts) {
      view->AddUserScript(wxString::FromUTF8(script), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    }
  }
  auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
  // wx's handlers of the new-window request go; the shell's refuses every one.
  const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  while (const gulong handler = g_signal_handler_find(web, G_SIGNAL_MATCH_ID, create, 0, nullptr,
                                                      nullptr, nullptr)) {
    g_signal_handler_disconnect(web, handler);
  }
  g_signal_connect(web, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(web, "context-menu", G_CALLBACK(drop_new_window_entries), nullptr);
  // Registered on WebKit directly: wx's own registration also evaluates a script and waits for
  // the answer, spinning the loop until the new web process is up, before the window may show.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          webkit_web_view_get_user_content_manager(web), "trellis", nullptr)) {
    throw Error("the web view did not take the command bridge's message handler");
  }
  // The engine's error page for a failed load takes the failed address as its own: at the
  // shell's address it would be a document there that the shell did not serve. No error page
  // there; the view keeps the page it had.
  g_signal_connect(web, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) -> gboolean {
                     return uri != nullptr && is_local_content(uri) ? TRUE : FALSE;
                   }),
                   nullptr);
  return view;
}

void ShellFrame::connect_bridge() {
  auto* web = static_cast<WebKitWebView*>(view_->GetNativeBackend());
  content_ = WEBKIT_USER_CONTENT_MANAGER(
      g_object_ref(webkit_web_view_get_user_content_manager(web)));
  message_signal_ = g_signal_connect(content_, "script-message-with-reply-received::trellis",
                                     G_CALLBACK(BridgeSignal::received), this);
}

std::optional<std::string> ShellFrame::on_bridge_message(const std::string& message,
                                                         const std::string& page_url) {
  FrameHost host(*this, app_);
  const InvokeOrigin origin{label(), label(), page_url};  // one web view per window, same label
  return app_.bridge().handle(message, origin, host);
}

void ShellFrame::apply_native_options() {
  const WindowDefinition& d = definition_;
  auto* window = GTK_WINDOW(GetHandle());
  if (!d.focusable) gtk_window_set_accept_focus(window, FALSE);
  if (d.always_on_bottom) gtk_window_set_keep_below(window, TRUE);
  if (d.visible_on_all_workspaces) gtk_window_stick(window);
  if (!d.scripts) {
    auto* web = static_cast<WebKitWebView*>(view_->GetNativeBackend());
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(web), FALSE);
  }
}

void ShellFrame::watch_drags() {
  auto* widget = GTK_WIDGET(view_->GetNativeBackend());
  g_signal_connect(widget, "drag-motion", G_CALLBACK(DragSignals::motion), this);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(DragSignals::leave), this);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(DragSignals::drop), this);
}

// The limits of the inner size, as the window's own geometry hints. They hold the web view's
// area plus the menu bar above it, and never the window manager's decorations, which GTK keeps
// out of its hints. (wx's client-size limits go through its guess of the decorations: made
// before a window manager has framed the window and corrected after, they let the web view
// shrink below its minimum.)
void ShellFrame::apply_size_limits() {
  const WindowDefinition& d = definition_;
  int flags = 0;
  GdkGeometry hints{};
  int menu_bar = 0;
  if (wxMenuBar* bar = GetMenuBar()) {
    gtk_widget_get_preferred_height(GTK_WIDGET(bar->GetHandle()), nullptr, &menu_bar);
  }
  if (d.min_width || d.min_height) {
    flags |= GDK_HINT_MIN_SIZE;
    hints.min_width = d.min_width ? logical(*d.min_width) : 1;
    hints.min_height = (d.min_height ? logical(*d.min_height) : 1) + menu_bar;
  }
  if (d.max_width || d.max_height) {
    flags |= GDK_HINT_MAX_SIZE;
    hints.max_width = d.max_width ? logical(*d.max_width) : G_MAXINT;
    hints.max_height = d.max_height ? logical(*d.max_height) + menu_bar : G_MAXINT;
  }
  if (flags != 0) {
    gtk_window_set_geometry_hints(GTK_WINDOW(GetHandle()), nullptr, &hints,
                                  static_cast<GdkWindowHints>(flags));
  }
}

// wx centres a frame before it is shown, with the decorations it expects; where a window
// manager frames the window, their true size is known only once it has, and a title bar taller
// than expected leaves the window below the centre. So when the window manager first reports
// the frame's extents, the frame, decorations included, is centred again.
void ShellFrame::centre_when_framed() {
  const WindowDefinition& d = definition_;
  if (!d.decorations || d.maximized || d.fullscreen) return;
  frame_extents_signal_ = g_signal_connect(GetHandle(), "property-notify-event",
                                           G_CALLBACK(FrameExtentsSignal::changed), this);
}

void ShellFrame::centre_framed(const long extents[4]) {
  if (IsMaximized() || IsFullScreen()) return;
  int width = 0, height = 0;  // the window's own area, menu bar included
  gtk_window_get_size(GTK_WINDOW(GetHandle()), &width, &height);
  width += static_cast<int>(extents[0] + extents[1]);
  height += static_cast<int>(extents[2] + extents[3]);
  const int display = wxDisplay::GetFromWindow(this);
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
                          .GetClientArea();
  const wxPoint place(area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  if (place != GetPosition()) Move(place);  // a frame's position is its decorations' corner
}

void ShellFrame::watch_leaving() {
  auto* web = static_cast<WebKitWebView*>(view_->GetNativeBackend());
  g_signal_connect(web, "close", G_CALLBACK(LeaveSignals::close), this);
  g_signal_connect(web, "script-dialog", G_CALLBACK(LeaveSignals::script_dialog), this);
}

void ShellFrame::ask_page_to_leave(std::function<void(bool leave)> answer) {
  if (closing_) {  // going already, and no longer hearing from its page
    answer(true);
    return;
  }
  // One question at a time; whoever asks meanwhile hears the same answer. A page whose
  // process does not answer at once, and shows no question, may go (WebKit's own rule).
  leave_answers_.push_back(std::move(answer));
  if (leave_answers_.size() == 1) {
    webkit_web_view_try_close(static_cast<WebKitWebView*>(view_->GetNativeBackend()));
  }
}

void ShellFrame::page_answered(bool leave) {
  auto answers = std::move(leave_answers_);
  leave_answers_.clear();
  for (auto& answer : answers) answer(leave);
}

void ShellFrame::ask_user_to_leave(WebKitScriptDialog* dialog) {
  // Staying is the default: a key pressed by chance must not lose the page's work.
  wxMessageDialog question(this, "Leave this page?", GetTitle(),
                           wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_QUESTION);
  question.SetExtendedMessage("What you entered may not be saved.");
  question.SetOKCancelLabels("&Leave", "&Stay");
  const bool leave = question.ShowModal() == wxID_OK;
  webkit_script_dialog_confirm_set_confirmed(dialog, leave);
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  // Leaving, the page goes on and WebKit reports "close" when a close asked.
  if (!leave) page_answered(false);
}

void ShellFrame::present() {
  const WindowDefinition& d = definition_;
  if (!d.visible) return;
  if (d.focus) {
    Show();
    Raise();
    view_->SetFocus();
    // wx gives the focus to the scrolled window that it wraps around the web view, and that
    // passes no key on: the keyboard belongs in the web view itself, so that the first keys
    // typed reach the page (its autofocus field, its shortcuts).
    gtk_widget_grab_focus(GTK_WIDGET(view_->GetNativeBackend()));
  } else {
    ShowWithoutActivating();
  }
  if (d.maximized) Maximize();
  if (d.fullscreen) ShowFullScreen(true, kFullScreenStyle);
}

void ShellFrame::eval(const std::string& script) {
  if (!page_ready_) {
    pending_scripts_.push_back(script);
    return;
  }
  view_->RunScriptAsync(wxString::FromUTF8(script));
}

void ShellFrame::on_page_settled() {
  if (page_ready_) return;
  page_ready_ = true;
  app_.page_settled();
  for (const auto& script : pending_scripts_) view_->RunScriptAsync(wxString::FromUTF8(script));
  pending_scripts_.clear();
}

void ShellFrame::emit(WindowEventKind kind) {
  if (announced_ && !closing_) app_.emit(label(), kind);
}

void ShellFrame::on_close(wxCloseEvent& event) {
  if (closing_) return;
  if (event.CanVeto()) {
    // The user's close (close button, Close Window): the page may hold unsaved work and has
    // its say first, as when a browser closes a tab. A close the program requests does not
    // wait for the page.
    event.Veto();
    ask_page_to_leave([this](bool leave) {
      if (leave) close_now();
    });
    return;
  }
  close_now();
}

void ShellFrame::close_now() {
  // A close, by the user or on request, is the close-requested event, then the destruction.
  if (closing_) return;
  emit(WindowEventKind::CloseRequested);
  closing_ = true;
  page_answered(true);  // a page that goes with its window holds nothing up
  Destroy();
}

void ShellFrame::on_menu(wxCommandEvent& event) {
  switch (event.GetId()) {
    case wxID_ABOUT: app_.show_about(this); break;
    case kMenuHideApp: app_.hide_all(); break;
    case wxID_EXIT: app_.quit(); break;
    case wxID_CLOSE: Close(); break;
    case wxID_UNDO: view_->Undo(); break;
    case wxID_REDO: view_->Redo(); break;
    case wxID_CUT: view_->Cut(); break;
    case wxID_COPY: view_->Copy(); break;
    case wxID_PASTE: view_->Paste(); break;
    case wxID_SELECTALL: view_->SelectAll(); break;
    case kMenuToggleFullScreen: ShowFullScreen(!IsFullScreen(), kFullScreenStyle); break;
    case wxID_ICONIZE_FRAME: Iconize(true); break;
    case wxID_MAXIMIZE_FRAME: Maximize(!IsMaximized()); break;
    default: event.Skip(); break;
  }
}

}  // namespace trellis::toolkit
