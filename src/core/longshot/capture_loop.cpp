#include "core/longshot/capture_loop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/longshot/frame_analysis.h"
#include "core/longshot/stitch.h"

namespace scrollcap {
namespace {

// Chat windows whose history is read from the newest message upwards.
constexpr std::string_view chatKeywords[] = {"微信", "wechat",   "企业微信", "qq",       "tim",   "飞书", "lark",
                                             "钉钉", "dingtalk", "telegram", "whatsapp", "teams", "slack"};

// The title in lower case, as far as it can matter for the keywords: they are ASCII or
// CJK, and the only characters whose lower case is ASCII are the ASCII capitals, the
// Kelvin sign (k) and the dotted capital I (i and a combining dot).
std::string lowerForKeywords(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (title.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A KELVIN SIGN
      out += 'k';
      i += 2;
    } else if (title.substr(i, 2) == "\xC4\xB0") {  // U+0130 LATIN CAPITAL LETTER I WITH DOT ABOVE
      out += "i\xCC\x87";
      i += 1;
    } else {
      out += c;
    }
  }
  return out;
}

constexpr int caretColumns = 4;  // what a blinking caret may change, side by side

// What a manual pass takes: a frame the window has finished painting, none while it still
// scrolls, or nothing at all once the run was stopped meanwhile.
struct settledFrame {
  std::optional<RgbaImage> frame;
  bool stopped = false;
};

// Grabs `settleGap` apart until two agree. Content that keeps changing in a part of the
// window (an animation) is then taken as it is; a window that keeps scrolling is not.
Result<settledFrame> settledGrab(const legacyCaptureInput& input, RgbaImage frame) {
  Rect change = frame.bounds();
  for (int more = 0; more < mostSettleGrabs; ++more) {
    if (!input.wait(settleGap)) return settledFrame{.stopped = true};
    auto again = input.grab();
    if (!again) return failed(again);
    change = changedArea(frame, *again);
    frame = std::move(*again);
    if (change.width() <= caretColumns) return settledFrame{.frame = std::move(frame)};
  }
  if (change.height() * 2 < frame.height()) return settledFrame{.frame = std::move(frame)};
  return settledFrame{};
}

}  // namespace

Rect changedArea(const RgbaImage& first, const RgbaImage& second) {
  if (first.bounds() != second.bounds()) return first.bounds().unite(second.bounds());
  constexpr int sameLevel = 16;  // a channel differing by more is a changed pixel
  const int width = first.width();
  Rect area{};
  for (int y = first.bounds().y0; y < first.bounds().y1; ++y) {
    const std::uint8_t* a = first.row(y);
    const std::uint8_t* b = second.row(y);
    if (std::memcmp(a, b, static_cast<std::size_t>(width) * 4) == 0) continue;
    int left = width, right = -1;
    for (int x = 0; x < width; ++x, a += 4, b += 4) {
      if (std::abs(a[0] - b[0]) <= sameLevel && std::abs(a[1] - b[1]) <= sameLevel &&
          std::abs(a[2] - b[2]) <= sameLevel)
        continue;
      left = std::min(left, x);
      right = x;
    }
    if (right < 0) continue;
    const Rect row{first.bounds().x0 + left, y, first.bounds().x0 + right + 1, y + 1};
    area = area.unite(row);
  }
  return area;
}

bool settledFrames(const RgbaImage& first, const RgbaImage& second) {
  return first.bounds() == second.bounds() && changedArea(first, second).width() <= caretColumns;
}

Result<int> captureLegacyFramesInto(const legacyCaptureInput& input, bool up, bool manual,
                                    const std::function<void(const RgbaImage&)>& accepted) {
  int count = 0;
  RgbaImage last;                       // the last accepted frame, for the tiny-scroll test
  std::vector<comparisonView> history;  // the last four accepted, oldest first
  const int notches = up ? wheelStepNotches : -wheelStepNotches;

  while (count < mostScrollcapFrames && !input.stopped()) {
    auto grabbed = input.grab();
    if (!grabbed) return failed(grabbed);  // the frames so far are dropped
    std::optional<RgbaImage> frame(std::move(*grabbed));
    if (manual) {
      auto settled = settledGrab(input, std::move(*frame));
      if (!settled) return failed(settled);
      if (settled->stopped) break;  // stopped while the window settled: what it showed is not taken
      frame = std::move(settled->frame);  // none while the window still scrolls
    }
    if (frame) {
      comparisonView view = dedupeView(*frame);
      bool repeated = repeatedCapture(history, view);
      if (!repeated && count > 0) repeated = tinyUninformativeScroll(last, *frame);
      if (repeated) {
        if (!manual) break;  // the content no longer moves: the end is reached
      } else {
        last = std::move(*frame);
        ++count;
        accepted(last);
        if (static_cast<int>(history.size()) == scrollcapHistory) history.erase(history.begin());
        history.push_back(std::move(view));
        input.progress({count, false});
      }
    }
    if (count == mostScrollcapFrames || input.stopped()) break;
    if (!manual) {
      if (auto scrolled = input.scroll(notches); !scrolled) return failed(scrolled);
    }
    if (!input.wait(stepWait)) break;
  }

  if (count == 0) {
    if (input.stopped()) return fail(Error::cancellation());
    return fail(noFramesText, errorKind::nothingCaptured);
  }
  return count;
}

Result<std::vector<RgbaImage>> captureLegacyFrames(const legacyCaptureInput& input, bool up, bool manual) {
  std::vector<RgbaImage> frames;
  frames.reserve(mostScrollcapFrames);
  auto count = captureLegacyFramesInto(input, up, manual, [&](const RgbaImage& f) { frames.push_back(f); });
  if (!count) return failed(count);
  if (up) std::reverse(frames.begin(), frames.end());
  return frames;
}

scrollDirection legacyScrollDirection(scrollStyle setting, std::string_view title) {
  if (setting != automaticScrollDirection)
    return {setting == automaticUp || setting == manualUp, setting == manualDown || setting == manualUp};
  const std::string lower = lowerForKeywords(title);
  for (std::string_view keyword : chatKeywords)
    if (lower.find(keyword) != std::string::npos) return {true, false};
  return {false, false};
}

bool waitContext(const StopSignal& ctx, std::chrono::nanoseconds delay) { return !ctx.waitFor(delay); }

}  // namespace scrollcap
