#include "trellis/wx/spare_view.h"

#include <wx/frame.h>
#include <wx/webview.h>

#include "trellis/failure.h"

namespace trellis::toolkit {

SpareWebView::~SpareWebView() { drop(); }

void SpareWebView::make(const std::function<wxWebView*(wxWindow*)>& new_view) {
  if (view_ != nullptr) return;
  // Never shown: the holder only gives the view a parent until a window takes it.
  holder_ = new wxFrame(nullptr, wxID_ANY, wxEmptyString);
  try {
    view_ = new_view(holder_);
  } catch (...) {
    (void)current_failure();  // the spare is only a head start; a failed allocation aborts
    drop();
  }
}

wxWebView* SpareWebView::take(wxWindow* parent) {
  if (view_ == nullptr) return nullptr;
  wxWebView* view = view_;
  view_ = nullptr;
  view->Reparent(parent);
  drop();
  return view;
}

void SpareWebView::drop() {
  if (holder_ != nullptr) holder_->Destroy();  // with the view, when it is still there
  holder_ = nullptr;
  view_ = nullptr;
}

}  // namespace trellis::toolkit
