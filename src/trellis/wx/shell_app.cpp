/*
 * Opens the application's windows, passes their events to the listeners and decides when the event
 * loop ends. Initialisation only prepares the log, the icon and the page scheme; a deferred call
 * then opens the declared windows and runs the set-up hooks. Two records run side by side: the
 * table, where a label is reserved before its window is built, and the map from label to live
 * frame. A window's destruction clears both, and releasing the last label ends the loop. Quitting
 * ends it through the same function, which marks the table as ending first.
 */
#include "trellis/wx/shell_app.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <utility>

#include <wx/aboutdlg.h>
#include <wx/image.h>
#include <wx/log.h>

#include "trellis/failure.h"
#include "trellis/wx/native.h"
#include "trellis/wx/shell_frame.h"
#include "trellis/wx/shell_runtime.h"

namespace trellis::toolkit {

namespace {

// A failure of the application's set-up has no remedy: report it and end the process now.
[[noreturn]] void setup_failed(const char* what) {
  std::fprintf(stderr, "trellis: application set-up failed: %s\n", what);
  std::fflush(nullptr);
  ::_exit(101);
}

wxIcon icon_from(const std::optional<Image>& image) {
  wxIcon icon;
  // The buffer must hold exactly four bytes a pixel: 32 by 32 needs 4096. Anything else yields an
  // invalid icon, which a frame's build() skips, and keeps the copy loop inside the buffer.
  if (!image || image->width == 0 || image->height == 0 ||
      image->rgba.size() != std::size_t{image->width} * image->height * 4) {
    return icon;
  }
  const int width = static_cast<int>(image->width), height = static_cast<int>(image->height);
  // The pixels start uncleared, as the loop writes each one; the alpha channel must exist before
  // SetAlpha.
  wxImage pixels(width, height, false);
  pixels.InitAlpha();
  const std::uint8_t* p = image->rgba.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      pixels.SetRGB(x, y, p[0], p[1], p[2]);
      pixels.SetAlpha(x, y, p[3]);
    }
  }
  icon.CopyFromBitmap(wxBitmap(pixels));
  return icon;
}

}  // namespace

// The members are built in the order the header declares them: the bridge takes the stored
// manifest and key, not the moved-from parameters.
ShellApp::ShellApp(ShellParts parts, AppManifest manifest)
    : parts_(std::move(parts)),
      manifest_(std::move(manifest)),
      bridge_(manifest_, parts_.key),
      runtime_(std::make_shared<ShellRuntime>(*this, table_)),
      handle_(runtime_) {}

bool ShellApp::OnInit() {
  // The shell decides when the loop ends (last window gone, or an exit request), and its
  // reports go to standard error, never into dialogs.
  SetExitOnFrameDelete(false);
  // SetActiveTarget hands back the previous target, which the caller then owns.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  SetAppDisplayName(wxString::FromUTF8(manifest_.package.name));
  icon_ = icon_from(manifest_.default_window_icon);
  // The scheme handler keeps this bare pointer, so the manifest must hold the assets for as long
  // as pages can ask for them.
  native::serve_app_scheme(manifest_.assets.get());
  CallAfter([this] { start(); });  // once the loop runs
  return true;
}

bool ShellApp::OnExceptionInMainLoop() {
  const std::string failure = current_failure();  // a failed allocation aborts here
  std::fprintf(stderr, "trellis: unexpected failure in the event loop: %s\n", failure.c_str());
  std::fflush(nullptr);
  ::_exit(101);
}

void ShellApp::start() {
  try {
    for (const auto& definition : manifest_.settings.app.windows) {
      if (!definition.create) continue;
      table_.reserve(definition.label);
      open_window(definition);
    }
    if (manifest_.assets) manifest_.assets->setup(handle_);
    AppHandle app = handle_;
    parts_.setup(app);
  } catch (...) {
    setup_failed(current_failure().c_str());
  }
}

ShellFrame* ShellApp::open_window(const WindowDefinition& definition) {
  auto* frame = new ShellFrame(*this, definition);
  try {
    frame->build();
  } catch (...) {
    // This frame has not been announced, so its destructor skips window_gone() and the label stays
    // reserved; open_requested() releases it.
    frame->Destroy();
    throw;
  }
  frames_.emplace(definition.label, frame);
  frame->announce();
  frame->present();
  return frame;
}

void ShellApp::open_requested(const WindowDefinition& definition) {
  run_time_window_opened_ = true;  // it takes the spare, or comes before there is one
  try {
    open_window(definition);
  } catch (...) {
    std::fprintf(stderr, "trellis: window '%s' could not be created: %s\n",
                 definition.label.c_str(), current_failure().c_str());
    if (table_.release(definition.label)) end_loop(0);
  }
}

ShellFrame* ShellApp::find(std::string_view label) {
  const auto it = frames_.find(label);
  return it == frames_.end() ? nullptr : it->second;
}

std::vector<std::string> ShellApp::labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, frame] : frames_) labels.push_back(label);
  return labels;
}

void ShellApp::window_gone(const std::string& label) {
  frames_.erase(label);
  // Released before the listeners hear of it, so that by then neither the map nor the table still
  // holds the window.
  const bool last = table_.release(label);
  emit(label, WindowEventKind::Destroyed);
  if (last) end_loop(0);
}

void ShellApp::emit(const std::string& label, WindowEventKind kind) {
  const Window window(handle_, label);
  const WindowEvent event{kind};
  for (const auto& listener : parts_.listeners) {
    // Caught for each listener separately, so that the others still hear the event. Destroyed is
    // emitted from the frame's destructor, where an escaping exception would end the process.
    try {
      listener(window, event);
    } catch (...) {
      std::fprintf(stderr, "trellis: a window-event listener failed: %s\n",
                   current_failure().c_str());
    }
  }
}

void ShellApp::page_settled() {
  // After the first page, so that the spare's process does not slow down the first window's.
  if (spare_queued_ || run_time_window_opened_) return;
  spare_queued_ = true;
  CallAfter([this] {
    // Checked again, because the program may have opened a window between the queueing and this
    // call.
    if (run_time_window_opened_) return;
    spare_.make([this](wxWindow* holder) { return ShellFrame::new_view(*this, holder); });
  });
}

void ShellApp::end_loop(int status) {
  // Marked before the loop is told to exit, so that a later start of the program is refused rather
  // than promised a raise that would not run.
  table_.begin_ending();
  exit_status_ = status;
  ExitMainLoop();
}

void ShellApp::quit() {
  if (frames_.empty()) {
    if (table_.begin_ending()) end_loop(0);
    return;
  }
  // Each page is asked first, as when its window closes; the shell ends once every one may go.
  struct Round {
    std::size_t waiting;
    bool stay = false;
  };
  // Shared, since answers can arrive after quit() has returned, and counted in full beforehand,
  // since a closing frame answers at once. With three windows, waiting goes 3, 2, 1, 0; a single
  // refusal sets stay, and the last answer then ends nothing.
  auto round = std::make_shared<Round>(Round{frames_.size()});
  const auto answered = [this, round](bool leave) {
    if (!leave) round->stay = true;
    if (--round->waiting == 0 && !round->stay && table_.begin_ending()) end_loop(0);
  };
  for (const auto& [label, frame] : frames_) frame->ask_page_to_leave(answered);
}

void ShellApp::hide_all() {
  for (const auto& [label, frame] : frames_) frame->Iconize(true);
}

void ShellApp::show_about(wxWindow* parent) {
  wxAboutDialogInfo info;
  info.SetName(wxString::FromUTF8(manifest_.package.name));
  info.SetVersion(wxString::FromUTF8(manifest_.package.version.to_string()));
  wxAboutBox(info, parent);
}

void ShellApp::come_forward() {
  // The toolkit lists its windows in the order they were made.
  for (auto* node = wxTopLevelWindows.GetLast(); node != nullptr; node = node->GetPrevious()) {
    wxWindow* window = node->GetData();
    if (window->IsBeingDeleted() || !window->IsShown()) continue;
    // Other top-level windows, such as dialogs, are in the toolkit's list too; only a frame from
    // the map is brought forward.
    for (const auto& [label, frame] : frames_) {
      if (frame == window) return native::bring_forward(*frame);
    }
  }
}

}  // namespace trellis::toolkit
