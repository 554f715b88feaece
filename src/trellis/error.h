// trellis: the window shell under Quarmo's desktop program.
//
// Every failure that trellis reports to its caller is a trellis::Error; its what() is the
// shell's description of the failure, fit to be shown after "…: ".
#pragma once

#include <stdexcept>
#include <string>

namespace trellis {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace trellis
