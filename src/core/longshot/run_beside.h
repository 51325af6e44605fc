#pragma once
// Two independent pieces of work at once, on a machine with a second core.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace scrollcap {

// Runs `here` on this thread and `beside` on a second one when there is one (else after
// `here`), and returns when both are done, rethrowing a failure of either. The two must not
// touch the same data.
template <class Here, class Beside>
void runBeside(Here&& here, Beside&& beside) {
  std::thread helper;
  std::exception_ptr helperFailure;
  if (std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread([&] {
        try {
          beside();
        } catch (...) {
          helperFailure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: do it all here.
    }
  }
  try {
    here();
    if (!helper.joinable()) beside();
  } catch (...) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helperFailure) std::rethrow_exception(helperFailure);
}

// runBeside for work that comes again and again (a stitcher's every frame): the second
// thread is started once and waits between calls, since starting one costs about 2 ms
// under Wine, as much as the work it would share.
class besideThread {
 public:
  besideThread() = default;
  ~besideThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  besideThread(const besideThread&) = delete;
  besideThread& operator=(const besideThread&) = delete;

  template <class Here, class Beside>
  void run(Here&& here, Beside&& beside) {
    if (!started()) {
      here();
      beside();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      task_ = std::ref(beside);
      failure_ = nullptr;
    }
    changed_.notify_all();
    std::exception_ptr hereFailure;
    try {
      here();
    } catch (...) {
      hereFailure = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !task_; });  // `beside` reads what this frame holds
    if (hereFailure) std::rethrow_exception(hereFailure);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // Whether the second thread runs, starting it the first time when there is a second core.
  bool started() {
    if (!tried_) {
      tried_ = true;
      if (std::thread::hardware_concurrency() > 1) {
        try {
          thread_ = std::thread([this] { serve(); });
        } catch (const std::system_error&) {
          // No thread to be had: everything runs on the caller's.
        }
      }
    }
    return thread_.joinable();
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return quit_ || bool(task_); });
      if (quit_) return;
      lock.unlock();
      std::exception_ptr failure;
      try {
        task_();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
      task_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;  // under mutex_; empty once done
  std::exception_ptr failure_;  // of the last task, under mutex_
  bool quit_ = false;
  bool tried_ = false;
  std::thread thread_;
};

}  // namespace scrollcap
