#include "trellis/wx/shell_frame.h"

#include <cmath>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/webview.h>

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

// WebKit's signal for a message the page posted to the "trellis" handler.
struct BridgeSignal {
  static void received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::string message = text != nullptr ? text : "";
    g_free(text);
    // This runs inside WebKit's signal; the answer, and any window work it does, comes after.
    // The page's address is taken now, while it is the page that sent the message.
    frame->CallAfter([frame, message = std::move(message),
                      url = std::string(frame->view_->GetCurrentURL().utf8_str().data())] {
      frame->on_bridge_message(message, url);
    });
  }
};

ShellFrame::ShellFrame(ShellApp& app, const WindowDefinition& definition)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(definition.title), wxDefaultPosition,
              wxDefaultSize, frame_style(definition)),
      app_(app),
      definition_(definition),
      url_(page_url(definition.page)) {}

ShellFrame::~ShellFrame() {
  // The web view's widget can outlive this frame too; its drags no longer concern it.
  for (unsigned long& signal : drag_signals_) {
    if (signal != 0) g_signal_handler_disconnect(view_->GetNativeBackend(), signal);
    signal = 0;
  }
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
  view->AddUserScript(wxString::FromUTF8(app.bridge().init_script()),
                      wxWEBVIEW_INJECT_AT_DOCUMENT_START);
  if (const auto& scripts = app.manifest().plugin_init_scripts) {
    for (const auto& script : *scripts) {
      view->AddUserScript(wxString::FromUTF8(script), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    }
  }
  // Registered on WebKit directly: wx's own registration also evaluates a script and waits for
  // the answer, spinning the loop until the new web process is up, before the window may show.
  auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!webkit_user_content_manager_register_script_message_handler(
          webkit_web_view_get_user_content_manager(web), "trellis")) {
    throw Error("the web view did not take the command bridge's message handler");
  }
  return view;
}

void ShellFrame::connect_bridge() {
  auto* web = static_cast<WebKitWebView*>(view_->GetNativeBackend());
  content_ = WEBKIT_USER_CONTENT_MANAGER(
      g_object_ref(webkit_web_view_get_user_content_manager(web)));
  message_signal_ = g_signal_connect(content_, "script-message-received::trellis",
                                     G_CALLBACK(BridgeSignal::received), this);
}

void ShellFrame::on_bridge_message(const std::string& message, const std::string& page_url) {
  FrameHost host(*this, app_);
  const InvokeOrigin origin{label(), label(), page_url};  // one web view per window, same label
  if (auto reply = app_.bridge().handle(message, origin, host)) {
    view_->RunScriptAsync(wxString::FromUTF8(*reply));
  }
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
  drag_signals_[0] = g_signal_connect(widget, "drag-motion", G_CALLBACK(DragSignals::motion), this);
  drag_signals_[1] = g_signal_connect(widget, "drag-leave", G_CALLBACK(DragSignals::leave), this);
  drag_signals_[2] = g_signal_connect(widget, "drag-drop", G_CALLBACK(DragSignals::drop), this);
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

void ShellFrame::present() {
  const WindowDefinition& d = definition_;
  if (!d.visible) return;
  if (d.focus) {
    Show();
    Raise();
    view_->SetFocus();
  } else {
    ShowWithoutActivating();
  }
  if (d.maximized) Maximize();
  if (d.fullscreen) ShowFullScreen(true);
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

void ShellFrame::on_close(wxCloseEvent&) {
  // A close, by the user or on request, is the close-requested event, then the destruction.
  if (closing_) return;
  emit(WindowEventKind::CloseRequested);
  closing_ = true;
  Destroy();
}

void ShellFrame::on_menu(wxCommandEvent& event) {
  switch (event.GetId()) {
    case wxID_ABOUT: app_.show_about(this); break;
    case kMenuHideApp: app_.hide_all(); break;
    case wxID_EXIT: app_.quit(); break;
    case wxID_CLOSE: Close(true); break;
    case wxID_UNDO: view_->Undo(); break;
    case wxID_REDO: view_->Redo(); break;
    case wxID_CUT: view_->Cut(); break;
    case wxID_COPY: view_->Copy(); break;
    case wxID_PASTE: view_->Paste(); break;
    case wxID_SELECTALL: view_->SelectAll(); break;
    case kMenuToggleFullScreen: ShowFullScreen(!IsFullScreen()); break;
    case wxID_ICONIZE_FRAME: Iconize(true); break;
    case wxID_MAXIMIZE_FRAME: Maximize(!IsMaximized()); break;
    default: event.Skip(); break;
  }
}

}  // namespace trellis::toolkit
