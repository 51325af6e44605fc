#pragma once
// A window the user may pick, and how its title is shown.
#include <string>
#include <string_view>

#include "core/image/geometry.h"

namespace scrollcap {

struct windowTarget {
  // The top-level window (an HWND on Windows); null means "no window".
  void* handle = nullptr;
  // The visible frame in virtual-screen pixels.
  Rect bounds;
  // Never empty for a valid target.
  std::string title;

  explicit operator bool() const { return handle != nullptr; }
  friend bool operator==(const windowTarget&, const windowTarget&) = default;
};

// The title cut for display: more than 25 code points become the first 25 and "…".
std::string shortTitle(std::string_view title);

}  // namespace scrollcap
