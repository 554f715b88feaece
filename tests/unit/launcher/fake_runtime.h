// A display-free stand-in for the event loop's side of the application: it records what the
// launcher asks of it and answers as configured.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "trellis/app.h"

namespace quarmo::testing {

class FakeRuntime : public trellis::Runtime {
 public:
  // Configuration, set before use.
  std::optional<std::filesystem::path> resources;  // nullopt: resource_dir() throws
  bool fail_builds = false;                        // build_window throws
  bool deliver_exit = true;                        // request_exit's answer
  std::function<void()> on_eval;                   // runs as a script is handed over

  FakeRuntime() { windows_.insert("splash"); }

  std::filesystem::path resource_dir() const override {
    if (!resources) throw trellis::Error("no Resources folder beside the executable");
    return *resources;
  }
  bool has_window(std::string_view label) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_.count(std::string(label)) != 0;
  }
  void build_window(trellis::WindowSpec request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fail_builds || windows_.count(request.label)) throw trellis::Error("window label taken");
    windows_.insert(request.label);
    built_.push_back(std::move(request));
  }
  bool close_window(std::string_view label) override {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.emplace_back(label);
    return windows_.erase(std::string(label)) != 0;
  }
  bool eval_script(std::string_view label, std::string script) override {
    if (on_eval) on_eval();
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_.emplace_back(std::string(label), std::move(script));
    return windows_.count(std::string(label)) != 0;
  }
  bool request_exit(int status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    exits_.push_back(status);
    return deliver_exit;
  }
  void cleanup_before_exit() override {
    // Visible to death tests, which see only the child's stderr.
    static const char line[] = "cleanup_before_exit\n";
    (void)!::write(2, line, sizeof line - 1);
  }

  void remove_window(const std::string& label) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(label);
  }
  std::vector<trellis::WindowSpec> built() const { return locked(built_); }
  std::vector<std::string> closed() const { return locked(closed_); }
  std::vector<std::pair<std::string, std::string>> scripts() const { return locked(scripts_); }
  std::vector<int> exits() const { return locked(exits_); }

 private:
  template <class T>
  T locked(const T& value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value;
  }

  mutable std::mutex mutex_;
  std::set<std::string> windows_;
  std::vector<trellis::WindowSpec> built_;
  std::vector<std::string> closed_;
  std::vector<std::pair<std::string, std::string>> scripts_;
  std::vector<int> exits_;
};

// A fresh runtime and a handle on it.
inline std::pair<std::shared_ptr<FakeRuntime>, trellis::AppHandle> make_app() {
  auto runtime = std::make_shared<FakeRuntime>();
  return {runtime, trellis::AppHandle(runtime)};
}

}  // namespace quarmo::testing
