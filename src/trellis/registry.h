// The managed-state registry: at most one value per type, under a lock of its own.
//
// Registering a type that is already present keeps the stored value and discards the new one.
// A stored value sits in a heap allocation of its own and is never moved or removed while the
// registry lives, so a pointer that a lookup returns stays valid after the lock is released.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

namespace trellis {

class StateRegistry {
 public:
  // Stores `value` under its type unless one is stored already. Returns whether it was stored;
  // when it was not, `value` is destroyed before the call returns, after the lock is released.
  template <class T>
  bool manage(T value) {
    auto boxed = std::make_shared<T>(std::move(value));
    bool stored;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stored = values_.try_emplace(std::type_index(typeid(T)), boxed).second;
    }
    return stored;  // a value not stored dies with `boxed`, outside the lock
  }

  // The stored value of type T, or nullptr. The registry's lock is held only for the lookup.
  template <class T>
  T* try_get() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace trellis
