#pragma once
// The selection overlay: one layered, top-most window over the whole virtual screen on
// which the user clicks a window or drags a region, with its own message loop on the
// calling thread, and for recordings a three-second countdown before it returns.
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/selection/selector.h"

namespace scrollcap::win {

inline constexpr wchar_t selectorClass[] = L"ScrollcapSelectionOverlay";

// Blocks until the overlay is gone from the screen. An empty `rect` without an error is
// a cancel. Call from a background thread, one run at a time. `annotate`, for a
// screenshot: whether its editor is on at first (E turns it on or off for this picture).
// `magnifier`: the pixels around the pointer enlarged beside it, with their colour (C
// copies it as text).
Result<selection> chooseTarget(selectionStyle mode, outputChoice output, bool foreground, std::string videoHint,
                               std::optional<bool> annotate = std::nullopt, bool magnifier = false);

}  // namespace scrollcap::win
