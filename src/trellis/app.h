// The running application as the program sees it: the application handle, window handles,
// the window builder and window events.
//
// Everything here may be used from any thread. Window work is handed to the event loop; the
// calls return as soon as it is handed over, not when it is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "trellis/error.h"
#include "trellis/registry.h"
#include "trellis/url.h"

namespace trellis {

// What a window builder asks the event loop to create.
struct WindowSpec {
  std::string label;
  Url url;  // external content
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<std::pair<double, double>> min_inner_size;
  bool center = false;
};

// The event loop's side of the application. trellis's toolkit backend implements it; tests
// implement it with a stand-in. All members are safe to call from any thread.
class Runtime {
 public:
  virtual ~Runtime() = default;

  // The application's resource directory: absolute and canonical. Throws trellis::Error.
  virtual std::filesystem::path resource_dir() const = 0;
  // Whether a window with this label exists (or its creation has been requested).
  virtual bool has_window(std::string_view label) const = 0;
  // Hands the creation of a window with a web view to the event loop. Throws trellis::Error
  // when the label is taken or the loop no longer takes requests.
  virtual void build_window(WindowSpec request) = 0;
  // Requests a window's close (the close-requested event, then destruction). Returns whether
  // the request was handed to the loop.
  virtual bool close_window(std::string_view label) = 0;
  // Hands a script to the window's web view; does not wait for it to run. Returns whether it
  // was handed over.
  virtual bool eval_script(std::string_view label, std::string script) = 0;
  // Posts the application's exit with `status`. Returns whether the loop took the request.
  virtual bool request_exit(int status) = 0;
  // The clean-up the shell needs before the program ends the process itself.
  virtual void cleanup_before_exit() = 0;

  StateRegistry& state() { return state_; }

 private:
  StateRegistry state_;
};

class Window;

// The application handle: cheap to copy; all copies reach the same application.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

  std::filesystem::path resource_dir() const { return runtime_->resource_dir(); }

  // The managed-state registry (see StateRegistry).
  template <class T>
  bool manage(T value) const {
    return runtime_->state().manage(std::move(value));
  }
  template <class T>
  T* try_state() const {
    return runtime_->state().try_get<T>();
  }

  std::optional<Window> get_window(std::string_view label) const;
  bool request_exit(int status) const { return runtime_->request_exit(status); }
  void cleanup_before_exit() const { runtime_->cleanup_before_exit(); }

  Runtime& runtime() const { return *runtime_; }

 private:
  std::shared_ptr<Runtime> runtime_;
};

// A window, found by label. It refers to the window by label: once the window is gone, its
// operations report failure.
class Window {
 public:
  Window(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  const AppHandle& app_handle() const { return app_; }

  bool close() const { return app_.runtime().close_window(label_); }
  bool eval(std::string script) const { return app_.runtime().eval_script(label_, std::move(script)); }

 private:
  AppHandle app_;
  std::string label_;
};

inline std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (!runtime_->has_window(label)) return std::nullopt;
  return Window(*this, std::string(label));
}

// Builds a window with a web view on external content.
class WindowBuilder {
 public:
  WindowBuilder(AppHandle app, std::string label, Url url)
      : app_(std::move(app)) {
    request_.label = std::move(label);
    request_.url = std::move(url);
  }

  WindowBuilder& title(std::string title) {
    request_.title = std::move(title);
    return *this;
  }
  WindowBuilder& inner_size(double width, double height) {
    request_.width = width;
    request_.height = height;
    return *this;
  }
  WindowBuilder& min_inner_size(double width, double height) {
    request_.min_inner_size = {width, height};
    return *this;
  }
  WindowBuilder& center() {
    request_.center = true;
    return *this;
  }

  // Hands the creation to the event loop and returns the window's handle at once.
  // Throws trellis::Error when the label is taken or the loop no longer takes requests.
  Window build() {
    std::string label = request_.label;
    app_.runtime().build_window(std::move(request_));
    return Window(app_, std::move(label));
  }

 private:
  AppHandle app_;
  WindowSpec request_;
};

// ---- window events ----------------------------------------------------------------------

enum class WindowEventKind {
  Resized,
  Moved,
  CloseRequested,
  Destroyed,
  Focused,
  ScaleFactorChanged,
  ThemeChanged,
  DragEnter,
  DragOver,
  DragDrop,
  DragLeave,
};

struct WindowEvent {
  WindowEventKind kind;
};

using WindowEventListener = std::function<void(const Window&, const WindowEvent&)>;

// The set-up hook. It runs once on the main thread after the declared windows exist. A
// trellis::Error (or any exception) thrown from it is the shell's fatal set-up failure.
using SetupHook = std::function<void(AppHandle&)>;

}  // namespace trellis
