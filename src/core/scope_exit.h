#pragma once
// Runs a function once when the scope ends, on every way out. For what no handle type
// owns: a file to remove by name, a signal to cancel, a global to clear.
#include <utility>

namespace scrollcap {

template <class F>
class [[nodiscard]] scopeExit {
 public:
  explicit scopeExit(F f) : f_(std::move(f)) {}
  scopeExit(const scopeExit&) = delete;
  scopeExit& operator=(const scopeExit&) = delete;
  ~scopeExit() {
    if (armed_) f_();
  }
  // The work was handed on (or done): nothing to do at the end.
  void dismiss() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

}  // namespace scrollcap
