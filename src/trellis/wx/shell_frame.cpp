#include "trellis/wx/shell_frame.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/webview.h>

#include "trellis/error.h"
#include "trellis/window_options.h"
#include "trellis/wx/default_menu.h"
#include "trellis/wx/native.h"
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

// Full screen keeps the menu bar: it is the way back out (View > Toggle Full Screen), and the
// one place where the application's menu lives.
constexpr long kFullScreenStyle = wxFULLSCREEN_ALL & ~wxFULLSCREEN_NOMENUBAR;

}  // namespace

ShellFrame::ShellFrame(ShellApp& app, const WindowDefinition& definition)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(definition.title), wxDefaultPosition,
              wxDefaultSize, frame_style(definition)),
      app_(app),
      definition_(definition),
      url_(page_url(definition.page)) {}

ShellFrame::~ShellFrame() {
  // Nothing of the web view, whose widget and content can outlive this frame, may reach the
  // frame once it is gone.
  signals_.reset();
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
  signals_ = std::make_unique<native::WindowSignals>(*this, *view_, static_cast<native::WindowObserver&>(*this));
  connect_bridge();
  watch_leaving();
  native::style_app_pages(*view_);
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
  native::add_bridge_scripts(*view, app.bridge().init_script(), app.bridge().keyless_init_script());
  if (const auto& scripts = app.manifest().plugin_init_scripts) {
    for (const auto& script : *scripts) {
      view->AddUserScript(wxString::FromUTF8(script), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    }
  }
  native::refuse_new_windows(*view);
  if (!native::register_bridge_handler(*view)) {
    throw Error("the web view did not take the command bridge's message handler");
  }
  native::no_error_page_at_own_address(*view);
  return view;
}

void ShellFrame::connect_bridge() { signals_->hear_bridge(); }

void ShellFrame::bridge_message(std::string message,
                                std::function<void(const std::string&)> reply) {
  // This runs inside the system's signal; the answer, and any window work it does, comes after.
  // The view's address, which only remote grants look at, is taken now.
  CallAfter([this, message = std::move(message), reply = std::move(reply),
             url = std::string(view_->GetCurrentURL().utf8_str().data())] {
    if (std::optional<std::string> answer = on_bridge_message(message, url)) reply(*answer);
  });
}

std::optional<std::string> ShellFrame::on_bridge_message(const std::string& message,
                                                         const std::string& page_url) {
  FrameHost host(*this, app_);
  const InvokeOrigin origin{label(), label(), page_url};  // one web view per window, same label
  return app_.bridge().handle(message, origin, host);
}

void ShellFrame::apply_native_options() { native::apply_options(*this, *view_, definition_); }

void ShellFrame::watch_drags() { signals_->hear_drags(); }

// Drag and drop over the web view, as the system reports it (see leave_pending_).
void ShellFrame::drag_moved() {
  leave_pending_ = false;
  if (!dragging_) {
    dragging_ = true;
    emit(WindowEventKind::DragEnter);
  } else {
    emit(WindowEventKind::DragOver);
  }
}

void ShellFrame::drag_left() {
  leave_pending_ = true;
  CallAfter([this] {
    if (!leave_pending_) return;
    leave_pending_ = false;
    dragging_ = false;
    emit(WindowEventKind::DragLeave);
  });
}

void ShellFrame::drag_dropped() {
  leave_pending_ = false;
  dragging_ = false;
  emit(WindowEventKind::DragDrop);
}

// The limits of the inner size, held by the system rather than by wx (see limit_inner_size).
void ShellFrame::apply_size_limits() {
  const WindowDefinition& d = definition_;
  const auto side = [](const std::optional<double>& value) -> std::optional<int> {
    if (!value) return std::nullopt;
    return logical(*value);
  };
  native::limit_inner_size(*this, {side(d.min_width), side(d.min_height), side(d.max_width),
                                   side(d.max_height)});
}

// wx centres a frame before it is shown, with the decorations it expects; where a window
// manager frames the window, their true size is known only once it has, and a title bar taller
// than expected leaves the window below the centre. So when the window manager first reports
// the frame's extents, the frame, decorations included, is centred again.
void ShellFrame::centre_when_framed() {
  const WindowDefinition& d = definition_;
  if (!d.decorations || d.maximized || d.fullscreen) return;
  signals_->hear_framing();
}

void ShellFrame::centre_framed(const long extents[4]) {
  if (IsMaximized() || IsFullScreen()) return;
  const wxSize own = native::undecorated_size(*this);  // the window's own area, menu bar included
  const int width = own.x + static_cast<int>(extents[0] + extents[1]);
  const int height = own.y + static_cast<int>(extents[2] + extents[3]);
  const int display = wxDisplay::GetFromWindow(this);
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
                          .GetClientArea();
  const wxPoint place(area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  if (place != GetPosition()) Move(place);  // a frame's position is its decorations' corner
}

void ShellFrame::watch_leaving() { signals_->hear_leaving(); }

void ShellFrame::page_may_leave() {
  CallAfter([this] { page_answered(true); });
}

void ShellFrame::page_objects_to_leaving(std::function<void(bool leave)> answer) {
  // Answered later, outside the system's signal: the page waits for it meanwhile.
  CallAfter([this, answer = std::move(answer)]() mutable { ask_user_to_leave(std::move(answer)); });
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
    native::ask_page_to_close(*view_);
  }
}

void ShellFrame::page_answered(bool leave) {
  // A page that may go, or goes with its window, has nothing left to ask the user.
  if (leave && question_ != nullptr && !question_ended_) {
    question_ended_ = true;
    native::cancel_message_dialog(*question_);
  }
  auto answers = std::move(leave_answers_);
  leave_answers_.clear();
  for (auto& answer : answers) answer(leave);
}

void ShellFrame::ask_user_to_leave(std::function<void(bool leave)> answer) {
  // A window that goes takes its page along: the page is left where it is.
  if (closing_) {
    answer(false);
    return;
  }
  // One question at a time: an objection while it shows hears the same answer.
  objections_.push_back(std::move(answer));
  if (question_ != nullptr) return;
  // Staying is the default: a key pressed by chance must not lose the page's work.
  wxMessageDialog question(this, "Leave this page?", GetTitle(),
                           wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_QUESTION);
  question.SetExtendedMessage("What you entered may not be saved.");
  question.SetOKCancelLabels("&Leave", "&Stay");
  // The question's loop also runs deferred calls and deletes destroyed windows: this frame,
  // the question's parent, is destroyed only once the loop has returned (close_now).
  question_ = &question;
  question_ended_ = false;
  const bool leave = question.ShowModal() == wxID_OK;
  question_ = nullptr;
  auto objections = std::move(objections_);
  objections_.clear();
  for (auto& objection : objections) objection(leave);
  if (closing_) {  // closed while the question showed
    Destroy();
    return;
  }
  // Leaving, the page goes on and WebKit reports "close" when a close asked.
  if (!leave && !question_ended_) page_answered(false);
}

void ShellFrame::present() {
  const WindowDefinition& d = definition_;
  if (!d.visible) return;
  if (d.focus) {
    Show();
    Raise();
    view_->SetFocus();
    native::focus_page(*view_);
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
  // A question that showed has just ended; the frame goes once its loop has returned.
  if (question_ != nullptr) return;  // see ask_user_to_leave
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
