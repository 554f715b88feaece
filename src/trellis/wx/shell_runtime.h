// The event loop's side of the application handle, for wx. Any thread may call it; every
// window operation is handed to the main thread with CallAfter, never done here.
#pragma once

#include "trellis/app.h"
#include "trellis/window_table.h"

namespace trellis::toolkit {

class ShellApp;

class ShellRuntime final : public Runtime {
 public:
  ShellRuntime(ShellApp& app, WindowTable& table) : app_(app), table_(table) {}

  std::filesystem::path resource_dir() const override;
  bool has_window(std::string_view label) const override;
  void build_window(WindowSpec request) override;
  bool close_window(std::string_view label) override;
  bool eval_script(std::string_view label, std::string script) override;
  bool request_exit(int status) override;
  void cleanup_before_exit() override;

 private:
  ShellApp& app_;
  WindowTable& table_;
};

}  // namespace trellis::toolkit
