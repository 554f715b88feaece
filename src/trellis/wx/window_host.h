// What the command bridge asks the toolkit about the calling window: the queries of the
// window plug-in (sizes and positions in physical pixels, states, monitors).
#pragma once

#include <nlohmann/json.hpp>

#include "trellis/bridge.h"

namespace trellis::toolkit {

class ShellApp;
class ShellFrame;

class FrameHost final : public WindowHost {
 public:
  FrameHost(ShellFrame& frame, const ShellApp& app) : frame_(frame), app_(app) {}

  // Main thread only. Throws trellis::Error for a query it cannot answer here.
  nlohmann::json window_query(std::string_view command, const nlohmann::json& args) override;

 private:
  ShellFrame& frame_;
  const ShellApp& app_;
};

}  // namespace trellis::toolkit
