#pragma once
// Errors are values: a user-facing text (already formatted, usually Chinese), the
// errors it wraps, and whether it is the stop signal's cancellation.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrollcap {

// What kind of failure an error is, for the code that handles it; the text is for the user
// and may change, the kind does not.
enum class errorKind {
  failed,           // none of those below
  cancelled,        // the run was stopped by the user: never shown
  outOfMemory,      // a picture or a run too large for the memory there is
  system,           // the system refused a call: a file, a device context, a COM step
  badSelection,     // the pick cannot be used for this: too small, nothing to scroll under it
  targetLost,       // the picked window moved, closed, left the front or was covered
  protectedTarget,  // the picked window keeps itself out of screen captures
  badData,          // a file or the clipboard holds what cannot be read
  nothingCaptured,  // a long screenshot ended without a usable frame
};

class Error {
 public:
  explicit Error(std::string text, errorKind kind = errorKind::failed) : text_(std::move(text)), kind_(kind) {}

  // `format` contains "%w" where the cause's text goes; the cause stays inspectable.
  static Error wrap(std::string_view format, Error cause);
  // Both errors, `first` first, their texts separated by a line break. Either may be absent;
  // the result is empty only when both are.
  static std::optional<Error> join(std::optional<Error> first, std::optional<Error> second);
  // The text of a failed system call: "<what>: <system message>".
  static Error system(std::string_view what, int errnoValue);
  // The one error a stopped run returns; callers recognise it and show nothing.
  static Error cancellation();
  // A large allocation failed (a picture or a run too big for the memory there is).
  static Error outOfMemory();

  const std::string& text() const { return text_; }
  // Its own kind; a wrapping error has its cause's, a joined one its first's.
  errorKind kind() const { return kind_; }
  const std::vector<Error>& causes() const { return *causes_; }
  // True when this error or any error it wraps or joins is the cancellation.
  bool isCancellation() const;

 private:
  std::string text_;
  std::shared_ptr<std::vector<Error>> causes_ = std::make_shared<std::vector<Error>>();
  errorKind kind_ = errorKind::failed;
  bool cancellation_ = false;
};

// A value or the error that kept it from being made. Dropping one unread is a compile
// error: a failure must be handled or passed on, never lost.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  // What the standard's monadic operations return.
  Result(const std::expected<T, Error>& e) : std::expected<T, Error>(e) {}
  Result(std::expected<T, Error>&& e) : std::expected<T, Error>(std::move(e)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text, errorKind kind = errorKind::failed) {
  return std::unexpected(Error(std::move(text), kind));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }
// Passes the failure of `r` on to the caller: `if (!made) return failed(made);`.
template <class R>
std::unexpected<Error> failed(R&& r) {
  return std::unexpected(std::forward<R>(r).error());
}

}  // namespace scrollcap
