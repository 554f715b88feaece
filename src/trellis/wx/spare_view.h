// A web view made ready before a window needs it.
//
// A new web view starts a web process of its own, and the page cannot load before that
// process is up: a few hundred milliseconds of loading libraries and starting WebKit. Once
// the first window's page is there, the shell makes one empty view in a hidden holder, so
// that the first window the program builds at run time takes a view whose process is already
// running. A view that has loaded nothing yet keeps its process for its first page.
#pragma once

#include <functional>

class wxFrame;
class wxWebView;
class wxWindow;

namespace trellis::toolkit {

class SpareWebView {
 public:
  SpareWebView() = default;
  SpareWebView(const SpareWebView&) = delete;
  SpareWebView& operator=(const SpareWebView&) = delete;
  ~SpareWebView();

  // Makes the spare with `new_view`, in a hidden holder (the shell's own way to make an empty web
  // view, ready for its first page). When it throws, there is simply no spare.
  void make(const std::function<wxWebView*(wxWindow*)>& new_view);

  // The spare view, moved into `parent`, or null when there is none. Each spare is taken once.
  wxWebView* take(wxWindow* parent);

 private:
  void drop();

  wxFrame* holder_ = nullptr;
  wxWebView* view_ = nullptr;
};

}  // namespace trellis::toolkit
