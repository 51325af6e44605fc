#include "core/stop_signal.h"

namespace scrollcap {

void StopSignal::cancel() {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool StopSignal::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool StopSignal::waitFor(std::chrono::nanoseconds duration) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, duration, [this] { return cancelled_; });
}

Status StopSignal::check() const {
  if (cancelled()) return fail(Error::cancellation());
  return {};
}

std::function<void()> StopSignal::canceller() {
  // A strong hold: the UI may cancel after the task has dropped its reference.
  return [self = shared_from_this()] { self->cancel(); };
}

}  // namespace scrollcap
