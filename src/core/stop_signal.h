#pragma once
// A cancellable token for one capture run. Any thread may cancel, any number of times;
// the run polls it or waits on it, and every wait wakes at once on cancellation.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/error.h"

namespace scrollcap {

class StopSignal : public std::enable_shared_from_this<StopSignal> {
 public:
  static std::shared_ptr<StopSignal> create() { return std::make_shared<StopSignal>(); }

  void cancel();
  bool cancelled() const;
  // Waits for `duration` or until cancelled; true when cancelled (possibly before the call).
  bool waitFor(std::chrono::nanoseconds duration) const;
  // Status form of `cancelled()`: the cancellation error once cancelled.
  Status check() const;
  // A cancel function that keeps the signal alive, for holders such as captureControl.
  std::function<void()> canceller();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool cancelled_ = false;
};

}  // namespace scrollcap
