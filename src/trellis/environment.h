// The process environment as the program was started with it.
//
// The toolkit sets variables of its own while it starts (wx on GTK: G_FILENAME_ENCODING), and
// the shell sets the web view's own settings before WebKit starts. Whatever the shell starts
// later, the backend above all, must get the environment the user gave the program: it gets a
// copy kept before either changed anything, and the process environment is never put back.
#pragma once

#include <string>
#include <vector>

namespace trellis {

class EnvironmentSnapshot {
 public:
  // Copies the current environment.
  static EnvironmentSnapshot capture();

  const std::vector<std::string>& entries() const { return entries_; }  // "NAME=value"

 private:
  std::vector<std::string> entries_;
};

// The environment the programs the shell starts get: the one the program was started with,
// as Builder::run found it before the toolkit or the shell changed anything. A null-terminated
// array of "NAME=value", as exec takes it. Until run has kept it (in tests of the program's
// libraries, say), the current environment.
char* const* program_environment();

// Keeps `snapshot` as the program environment. Builder::run calls it once, on the main thread,
// before any thread of the program starts.
void keep_program_environment(const EnvironmentSnapshot& snapshot);

}  // namespace trellis
