// The shell's table of window labels, shared by the event loop and every thread that asks for
// window work: which windows exist or are being created, and whether the loop still takes
// requests. All members are safe to call from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "trellis/error.h"

namespace trellis {

class WindowTable {
 public:
  // Reserves `label` for a window whose creation is about to be handed to the loop. Throws
  // trellis::Error when the loop no longer takes requests or the label is taken.
  void reserve(const std::string& label);

  // Whether a window with this label exists or is being created, and the loop still takes
  // requests: whether work for that window may be handed over.
  bool takes_work_for(std::string_view label) const;
  bool contains(std::string_view label) const;

  // Releases the label of a window that is gone (or was never created). When it was the last
  // one, the table stops taking requests at once and this returns true: the loop must end.
  bool release(std::string_view label);

  // Stops taking requests because the loop is ending. Returns false when it already was.
  bool begin_ending();
  bool ending() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> labels_;
  bool ending_ = false;
};

}  // namespace trellis
