/*
 * Gives a picture a file name made from the moment it is saved and writes it there as PNG. The
 * saveImage without a clock passes the system clock to the other one, which reads it once, lets
 * freshStampedPath step through names until its test finds one free, and hands the encoding to
 * atomicWrite as a callback. The caller gets the path, or the failure of the write.
 */
#include "core/output/save_image.h"

#include <ctime>
#include <filesystem>
#include <cstdio>

#include "core/fs/atomic_write.h"
#include "core/fs/path.h"
#include "core/image/png.h"

namespace scrollcap {

std::string fileStamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounds down rather than towards zero, so the rest is never negative: a quarter second before
  // 1970 gives second −1 and 750000000 nanoseconds, still nine digits.
  const auto second = floor<seconds>(time);
  const auto nanos = duration_cast<nanoseconds>(time - second).count();
  const std::time_t t = system_clock::to_time_t(second);
  std::tm local{};
#ifdef _WIN32
  const bool ok = localtime_s(&local, &t) == 0;
#else
  const bool ok = localtime_r(&t, &local) != nullptr;
#endif
  if (!ok) {
    // The C runtime refuses some times (Windows: before 1970); a stamp in UTC still names
    // the file uniquely.
    const auto day = floor<days>(second);
    const year_month_day date(day);
    const hh_mm_ss clock(second - day);
    // Filled by the conventions of std::tm (years from 1900, months from 0), because the
    // formatting below adds both offsets back for either branch.
    local.tm_year = static_cast<int>(date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    local.tm_hour = static_cast<int>(clock.hours().count());
    local.tm_min = static_cast<int>(clock.minutes().count());
    local.tm_sec = static_cast<int>(clock.seconds().count());
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d.%09lld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(nanos));
  return text;
}

std::string freshStampedPath(const std::string& directory, std::string_view kind, std::string_view extension,
                             std::chrono::system_clock::time_point time,
                             const std::function<bool(const std::string& path)>& moveOn) {
  // Has no limit of its own: it ends only when `moveOn` returns false, so a test that always says
  // true would never return.
  for (;; time += std::chrono::nanoseconds(1)) {
    std::string path =
        utf8Path(fsPath(directory) / fsPath(std::string(kind) + "-" + fileStamp(time) + std::string(extension)));
    if (!moveOn(path)) return path;
  }
}

Result<std::string> saveImage(const std::string& directory, std::string_view kind, const RgbaImage& shot,
                              const pngParts* png) {
  return saveImage(
      directory, kind, shot, [] { return std::chrono::system_clock::now(); }, png);
}

Result<std::string> saveImage(const std::string& directory, std::string_view kind, const RgbaImage& shot,
                              const std::function<std::chrono::system_clock::time_point()>& now, const pngParts* png) {
  namespace fs = std::filesystem;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as a
  // taken name.
  const std::string path = freshStampedPath(directory, kind, ".png", now(), [](const std::string& name) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(fsPath(name), ec);
    // When the check itself fails, the write below reports the real problem.
    return !ec && st.type() != fs::file_type::not_found;
  });
  // With `png` given, `shot` is not read at all; the caller has to pass parts that belong to the
  // same picture.
  auto write = [&](OutputStream& out) { return png ? png->writeTo(out) : encodePng(shot, out); };
  if (auto written = atomicWrite(path, write); !written) return failed(written);
  return path;
}

}  // namespace scrollcap
