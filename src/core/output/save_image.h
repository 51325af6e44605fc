#pragma once
// Captured pictures as time-stamped PNG files.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/image/image.h"
#include "core/image/png.h"

namespace scrollcap {

// Local time as "YYYYMMDD-HHMMSS.nnnnnnnnn": nine digits of nanoseconds, trailing zeros
// kept, so names sort by time. Recordings use the same stamp.
std::string fileStamp(std::chrono::system_clock::time_point time);

// `directory`/`kind`-<stamp><extension> for `time`, a nanosecond later each time
// `moveOn(path)` says to try the next name (the name is taken); the last name tried.
std::string freshStampedPath(const std::string& directory, std::string_view kind, std::string_view extension,
                             std::chrono::system_clock::time_point time,
                             const std::function<bool(const std::string& path)>& moveOn);

// Writes `shot` as `directory`/`kind`-<stamp>.png and returns that path. A picture never
// replaces an existing file: when the name is taken the stamp moves on by a nanosecond.
// `png`, when given, is the picture already encoded and is written as it is.
[[nodiscard]] Result<std::string> saveImage(const std::string& directory, std::string_view kind, const RgbaImage& shot,
                                            const pngParts* png = nullptr);
// The same with the clock supplied, so a test can make two saves collide.
[[nodiscard]] Result<std::string> saveImage(const std::string& directory, std::string_view kind, const RgbaImage& shot,
                                            const std::function<std::chrono::system_clock::time_point()>& now,
                                            const pngParts* png = nullptr);

}  // namespace scrollcap
