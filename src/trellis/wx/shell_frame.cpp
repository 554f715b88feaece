#include "trellis/wx/shell_frame.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/menu.h>
#include <wx/webview.h>

#include "trellis/acl.h"
#include "trellis/builder.h"
#include "trellis/window_options.h"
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

}  // namespace

// GTK's drag-and-drop signals on the web view's widget. Each handler lets WebKit go on with
// the drag (returns FALSE); the shell only reports it.
struct DragSignals {
  static gboolean motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    frame->leave_pending_ = false;
    if (!frame->dragging_) {
      frame->dragging_ = true;
      frame->emit(WindowEventKind::DragEnter);
    } else {
      frame->emit(WindowEventKind::DragOver);
    }
    return FALSE;
  }
  static void leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    frame->leave_pending_ = true;
    frame->CallAfter([frame] {
      if (!frame->leave_pending_) return;
      frame->leave_pending_ = false;
      frame->dragging_ = false;
      frame->emit(WindowEventKind::DragLeave);
    });
  }
  static gboolean drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
    auto* frame = static_cast<ShellFrame*>(data);
    frame->leave_pending_ = false;
    frame->dragging_ = false;
    frame->emit(WindowEventKind::DragDrop);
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

ShellFrame::ShellFrame(ShellApp& app, const WindowDefinition& definition)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(definition.title), wxDefaultPosition,
              wxDefaultSize, frame_style(definition)),
      app_(app),
      definition_(definition),
      url_(page_url(definition.page)) {}

ShellFrame::~ShellFrame() {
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

  // Created on about:blank first: wx gives a web view its handlers and scripts only once it
  // exists, and the page must not load before they are in place. The spare view is such a
  // view already.
  view_ = app_.take_spare_view(this);
  if (view_ == nullptr) view_ = new_view(app_, this);
  connect_bridge();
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
  if (d.min_width || d.min_height) {
    SetMinClientSize(wxSize(d.min_width ? logical(*d.min_width) : -1,
                            d.min_height ? logical(*d.min_height) : -1));
  }
  if (d.max_width || d.max_height) {
    SetMaxClientSize(wxSize(d.max_width ? logical(*d.max_width) : -1,
                            d.max_height ? logical(*d.max_height) : -1));
  }
  if (d.x && d.y) {
    Move(logical(*d.x), logical(*d.y));
  } else if (d.center) {
    Centre(wxBOTH);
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
  wxWebView* view = wxWebView::New(parent, wxID_ANY, "about:blank", wxDefaultPosition,
                                   wxDefaultSize, wxWebViewBackendWebKit);
  if (view == nullptr) throw Error("the system web view is not available");
  // Before any script of the page: the bridge first, then the plug-ins' own scripts.
  add_bridge_scripts(view, app.bridge());
  if (const auto& scripts = app.manifest().plugin_init_scripts) {
    for (const auto& script : *scripts) {
      view->AddUserScript(wxString::FromUTF8(script), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    }
  }
  // Registered on WebKit directly: wx's own registration also evaluates a script and waits for
  // the answer, spinning the loop until the new web process is up, before the window may show.
  auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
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
