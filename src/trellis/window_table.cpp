/*
 * Keeps the labels in use and an ending flag under one mutex, so that each check and the change
 * that depends on it are one step. Nothing here clears the flag once it is set. It is set by
 * release, when the last label goes, or by begin_ending, and only the call that sets it returns
 * true.
 */
#include "trellis/window_table.h"

namespace trellis {

void WindowTable::reserve(const std::string& label) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ending_) throw Error("the event loop no longer takes requests");
  if (!labels_.insert(label).second) {
    throw Error("a window labelled '" + label + "' already exists");
  }
}

bool WindowTable::takes_work_for(std::string_view label) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !ending_ && labels_.find(label) != labels_.end();
}

bool WindowTable::contains(std::string_view label) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return labels_.find(label) != labels_.end();
}

bool WindowTable::release(std::string_view label) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = labels_.find(label);
  // An unknown or already released label changes nothing, even when the table is empty.
  if (it == labels_.end()) return false;
  labels_.erase(it);
  if (!labels_.empty() || ending_) return false;
  ending_ = true;  // in the same lock, so no window can be reserved after the last one went
  return true;
}

bool WindowTable::begin_ending() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ending_) return false;
  ending_ = true;
  return true;
}

bool WindowTable::ending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ending_;
}

}  // namespace trellis
