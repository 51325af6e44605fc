#pragma once
// Precomputed tables keyed by a (source, destination) size pair, shared by all threads.
// One process-wide cache under a mutex rather than one per thread: thread-local objects
// with destructors hang thread exit under the mingw runtime, and capture tasks are threads.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace scrollcap {

template <class Value, std::size_t Limit>
class SizeCache {
 public:
  template <class Make>
  std::shared_ptr<const Value> get(int source, int dest, Make&& make) {
    const std::pair<int, int> key{source, dest};
    {
      std::lock_guard lock(mutex_);
      if (auto found = entries_.find(key); found != entries_.end()) return found->second;
    }
    std::shared_ptr<const Value> made = make();  // outside the lock: it may take a while
    std::lock_guard lock(mutex_);
    if (entries_.size() >= Limit) entries_.clear();  // sizes change rarely; start afresh
    return entries_.emplace(key, std::move(made)).first->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<int, int>, std::shared_ptr<const Value>> entries_;
};

}  // namespace scrollcap
