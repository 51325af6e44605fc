#pragma once
// A screen recording of a picked region or window into an MP4 file.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/selection/selector.h"
#include "core/stop_signal.h"
#include "core/video/recorder.h"

namespace scrollcap::win {

inline constexpr std::chrono::seconds recordingLimit{300};

// The grab of a recording: the picked window, or the region while it still lies wholly
// inside the virtual screen ("屏幕布局已变化" once it does not).
recordingFrame recordingGrab(const selection& choice);

videoResult recordSelection(const StopSignal& ctx, const selection& choice, const std::string& directory,
                            std::int64_t fps, std::function<void(std::chrono::nanoseconds)> progress,
                            std::function<void()> saving);

}  // namespace scrollcap::win
