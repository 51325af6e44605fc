#pragma once
// The picking logic of the selection overlay, apart from its window: which window or
// rectangle is highlighted, what a key or button does, when a pick is confirmed, and the
// recording countdown's arithmetic. Positions are always the cursor's, read by the caller.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/image/geometry.h"
#include "core/screen/window_target.h"
#include "core/settings/settings.h"
#include "core/video/recorder.h"

namespace scrollcap {

// The outcome of one run of the overlay. An empty `rect` without an error is a cancel.
struct selection {
  Rect rect;            // the dragged rectangle, or the window's bounds clipped to the screen
  windowTarget target;  // the picked window with its full bounds; none in region mode
  outputChoice output = saveOnly;
  int dpi = 96;  // of the monitor the pick is on (its centre)
  bool annotate = false;  // a screenshot goes through the editor before it goes out

  friend bool operator==(const selection&, const selection&) = default;
};

// A pick must be at least this large to be confirmed, and a recording at least this.
inline constexpr int minimumPick = 8;
inline constexpr int minimumRecording = smallestVideoSide;
inline constexpr std::chrono::seconds countdownLength{3};

// What the window has to do after an event.
struct selectorEffects {
  bool repaint = false;
  bool releaseCapture = false;
  bool setCapture = false;
  bool finish = false;  // a pick was confirmed
  bool close = false;   // destroy the overlay (Esc: cancelled)
};

// What `finish` leads to.
enum class finishStep { complete, tooSmall, countdown };

// The countdown's answer to a message; `handled` keeps it from the normal handling.
struct countdownEffects {
  bool handled = false;
  bool cancel = false;    // result cleared, overlay destroyed
  bool complete = false;  // time is up: timer killed, overlay closed with the pick
  bool repaint = false;   // the number changed
};

enum class overlayEvent {
  key,
  systemKey,
  mouseMove,
  leftDown,
  leftUp,
  rightDown,
  rightUp,
  wheel,
  captureChanged,
  timer,
  close,
  other
};

// Virtual-key codes the overlay reacts to.
inline constexpr int keyTab = 0x09, keyEnter = 0x0D, keyEscape = 0x1B, keyOne = 0x31, keyThree = 0x33, keyE = 0x45;

struct selector {
  Rect screen;                        // the virtual screen; the overlay covers exactly this
  std::vector<windowTarget> windows;  // candidates, topmost first, a snapshot at open time
  selectionStyle mode = windowMode;
  outputChoice output = saveOnly;  // videoOutput for a recording
  bool foreground = false;         // bring the picked window to the front on close
  // A screenshot's editor: whether E can turn it on or off for this picture, and whether it is on.
  bool canAnnotate = false;
  bool annotate = false;
  std::string videoHint;
  bool dragging = false;
  bool pressed = false;
  Point anchor;
  windowTarget preview;
  Rect marked;  // virtual-screen pixels, clipped to `screen`
  selection result;
  std::chrono::steady_clock::time_point countdown{};  // the deadline; unset outside a countdown
  int countSeconds = 0;                               // 3, 2, 1 during a countdown, else 0
  Rect countArea;

  // Window mode: highlight the first candidate containing the point.
  void hover(Point p);
  // Starts a press at the cursor; the window then captures the mouse.
  void press(Point p);
  // Ends a press; true when a pick was confirmed.
  bool release(Point p);
  // Stores the highlight as the result when it is at least 8 × 8.
  bool confirm();
  // After a confirmed pick.
  finishStep finish() const;
  // The normal handling of an event; `key` is the virtual key of key events.
  selectorEffects handle(overlayEvent event, int key, Point cursor);
  // Whether the picked window goes to the front when the overlay closes.
  bool bringsTargetForward() const;

  bool counting() const { return countdown != std::chrono::steady_clock::time_point{}; }
  // The countdown's filter, consulted first while a countdown runs.
  countdownEffects handleCountdown(overlayEvent event, int key, bool countdownTimer,
                                   std::chrono::steady_clock::time_point now);
};

// The number the countdown shows: the remaining time rounded up to whole seconds, 0 to 3.
int countdownSeconds(std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::time_point now);

// The one line of the hint bubble; `annotate`: the picture opens in the editor first.
std::string hintLine(selectionStyle mode, outputChoice output, const windowTarget& preview, bool annotate = false);

}  // namespace scrollcap
