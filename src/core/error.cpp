/*
 * Builds errors that keep their causes, so a cancellation is still found after wrapping or
 * joining.
 */
#include "core/error.h"

#include <cstring>

namespace scrollcap {

Error Error::wrap(std::string_view format, Error cause) {
  std::string text(format);
  // Only the first "%w" is replaced; without one the text stays as given, but the cause is still
  // recorded.
  if (auto at = text.find("%w"); at != std::string::npos) text.replace(at, 2, cause.text());
  Error e(std::move(text), cause.kind());
  e.causes_->push_back(std::move(cause));
  return e;
}

std::optional<Error> Error::join(std::optional<Error> first, std::optional<Error> second) {
  if (!first) return second;
  if (!second) return first;
  Error e(first->text() + "\n" + second->text(), first->kind());
  e.causes_->push_back(std::move(*first));
  e.causes_->push_back(std::move(*second));
  return e;
}

Error Error::system(std::string_view what, int errnoValue) {
  return Error(std::string(what) + ": " + std::strerror(errnoValue), errorKind::system);
}

Error Error::cancellation() {
  Error e("操作已取消", errorKind::cancelled);
  e.cancellation_ = true;
  return e;
}

Error Error::outOfMemory() { return Error("内存不足，请选择较小的范围后重试", errorKind::outOfMemory); }

bool Error::isCancellation() const {
  if (cancellation_) return true;
  // The kind is not enough here: a failure joined with a later cancellation keeps the first one's
  // kind, so the causes are searched recursively.
  for (const Error& c : *causes_)
    if (c.isCancellation()) return true;
  return false;
}

}  // namespace scrollcap
