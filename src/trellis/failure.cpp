#include "trellis/failure.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace trellis {

std::string current_failure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // No allocation on the way out: the report is a fixed text written as it stands.
    static constexpr char kReport[] = "trellis: memory allocation failed\n";
    (void)!::write(STDERR_FILENO, kReport, sizeof kReport - 1);
    std::abort();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace trellis
