/*
 * Turns requests from the application handle into work for the event loop. The window table
 * decides first whether a request is accepted; then a lambda is queued with CallAfter, so a true
 * result means queued, not done. Closing and scripts look the window up again by label when the
 * lambda runs, and do nothing if it has gone by then.
 */
#include "trellis/wx/shell_runtime.h"

#include <cstdio>
#include <string>
#include <utility>

#include "trellis/resource_dir.h"
#include "trellis/window_options.h"
#include "trellis/wx/shell_app.h"
#include "trellis/wx/shell_frame.h"

namespace trellis::toolkit {

std::filesystem::path ShellRuntime::resource_dir() const { return bundle_resource_dir(); }

bool ShellRuntime::has_window(std::string_view label) const { return table_.contains(label); }

void ShellRuntime::build_window(WindowSpec request) {
  table_.reserve(request.label);  // throws when the label is taken or the loop is ending
  ShellApp* app = &app_;
  app_.CallAfter([app, definition = definition_for(request)] { app->open_requested(definition); });
}

bool ShellRuntime::close_window(std::string_view label) {
  if (!table_.takes_work_for(label)) return false;
  ShellApp* app = &app_;
  // The label is copied into a string because the view's characters may be gone when the loop runs
  // this.
  app_.CallAfter([app, label = std::string(label)] {
    // Close(true) forces the close: a close handler cannot veto it.
    if (ShellFrame* frame = app->find(label)) frame->Close(true);
  });
  return true;
}

bool ShellRuntime::eval_script(std::string_view label, std::string script) {
  if (!table_.takes_work_for(label)) return false;
  ShellApp* app = &app_;
  app_.CallAfter([app, label = std::string(label), script = std::move(script)] {
    if (ShellFrame* frame = app->find(label)) frame->eval(script);
  });
  return true;
}

bool ShellRuntime::request_exit(int status) {
  if (!table_.begin_ending()) return false;
  ShellApp* app = &app_;
  app_.CallAfter([app, status] { app->end_loop(status); });
  return true;
}

void ShellRuntime::cleanup_before_exit() {
  // The caller ends the process itself: take no more work, and let nothing written be lost.
  table_.begin_ending();
  std::fflush(nullptr);
}

}  // namespace trellis::toolkit
