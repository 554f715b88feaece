// The process environment as the program was started with it.
//
// The toolkit sets variables of its own while it starts (wx on GTK: G_FILENAME_ENCODING).
// Whatever the shell starts later, the backend above all, must get the environment the user
// gave the program, so the shell puts it back once the toolkit is up.
#pragma once

#include <string>
#include <vector>

namespace trellis {

class EnvironmentSnapshot {
 public:
  // Copies the current environment.
  static EnvironmentSnapshot capture();

  // Makes the environment equal to the copy again: removes variables added since, and puts
  // back changed or removed ones. Call only while no other thread reads the environment.
  void restore() const;

  const std::vector<std::string>& entries() const { return entries_; }  // "NAME=value"

 private:
  std::vector<std::string> entries_;
};

}  // namespace trellis
