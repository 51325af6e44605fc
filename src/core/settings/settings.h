#pragma once
// The settings record, its defaults, and its JSON file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"

namespace scrollcap {

// The integer settings, each its own type so that one cannot be passed for another; the
// values are the ones the settings file stores.

// Selection styles: how the overlay starts.
enum class selectionStyle : std::int64_t { windowMode = 0, regionMode = 1 };
using enum selectionStyle;

// What happens to a picture; a recording always goes to a file.
enum class outputChoice : std::int64_t { saveOnly = 0, copyOnly = 1, saveAndCopy = 2, videoOutput = -1 };
using enum outputChoice;

// How a long screenshot scrolls: by itself or by the user, downwards or upwards, or by
// itself in the direction the window's kind suggests.
enum class scrollStyle : std::int64_t {
  automaticDown = 0,
  automaticUp = 1,
  manualDown = 2,
  manualUp = 3,
  automaticScrollDirection = 4,
};
using enum scrollStyle;

inline constexpr std::int64_t defaultRecordingFPS = 15;
inline constexpr std::array<std::int64_t, 4> recordingRates{10, 15, 30, 60};
bool validRecordingFPS(std::int64_t fps);
// "仅保存", "仅复制", "保存并复制" for the picture outputs; empty for any other value.
std::string outputLabel(outputChoice output);

// Field order is the key order of the file.
struct settings {
  selectionStyle Selection;
  outputChoice Output;
  std::string Directory;
  std::string ScreenshotKey;
  std::string ScrollcapKey;
  std::string VideoKey;
  std::int64_t VideoFPS;
  scrollStyle Scroll;
  // Added later: a file without them has them off, and an older version ignores them.
  bool Annotate = false;   // a screenshot opens the editor before it goes out
  bool Magnifier = false;  // the overlay shows the pixels around the pointer enlarged
  // The shortcut that pins the clipboard's picture; empty for none. A file without it
  // has the default.
  std::string PinKey;

  friend bool operator==(const settings&, const settings&) = default;
};

// The defaults, saving into `downloads`.
settings defaultSettings(const std::string& downloads);

// `value` is `defaults` whenever `error` is set.
struct loadedSettings {
  settings value;
  std::optional<Error> error;
};

// A missing file is the normal first start: the defaults and no error. A file that cannot be
// read or decoded, or that holds an invalid option, is discarded whole. Keys match without
// regard to ASCII letter case; when a key appears more than once (in any case) the last one
// wins. Unknown keys are ignored and absent keys keep their defaults.
loadedSettings loadSettings(const std::string& path, const settings& defaults);

// The exact bytes of the settings file.
std::string settingsText(const settings& config);

Status saveSettings(const std::string& path, const settings& config);

}  // namespace scrollcap
