#include "core/longshot/capture_loop.h"

#include <algorithm>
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

}  // namespace

Result<int> captureLegacyFramesInto(const legacyCaptureInput& input, bool up, bool manual,
                                    const std::function<void(const RgbaImage&)>& accepted) {
  int count = 0;
  RgbaImage last;                       // the last accepted frame, for the tiny-scroll test
  std::vector<comparisonView> history;  // the last four accepted, oldest first
  const int notches = up ? wheelStepNotches : -wheelStepNotches;

  while (count < mostScrollcapFrames && !input.stopped()) {
    auto frame = input.grab();
    if (!frame) return failed(frame);  // the frames so far are dropped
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
    if (count == mostScrollcapFrames || input.stopped()) break;
    if (!manual) {
      if (auto scrolled = input.scroll(notches); !scrolled) return failed(scrolled);
    }
    if (!input.wait(stepWait)) break;
  }

  if (count == 0) {
    if (input.stopped()) return fail(Error::cancellation());
    return fail(noFramesText);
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
