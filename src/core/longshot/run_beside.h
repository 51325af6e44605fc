#pragma once
// Two independent pieces of work at once, on a machine with a second core.
#include <exception>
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

}  // namespace scrollcap
