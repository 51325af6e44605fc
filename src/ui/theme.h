#pragma once
// The per-window look: one font family and size, the control radius and the colour slots
// every widget paints with.
#include <optional>
#include <string>

#include "ui/color.h"

namespace scrollcap::ui {

// The colours Windows uses in high contrast: the look gives way to them.
struct SystemColors {
  Color window, windowText, highlight, highlightText, buttonFace, buttonText, grayText;
  friend bool operator==(const SystemColors&, const SystemColors&) = default;
};

struct Theme {
  std::string fontFamily = "Segoe UI";
  float fontSize = 14;
  float radius = 6;
  bool dark = false;
  Color background = colour("#f3f4f6");
  Color surface = colour("#ffffff");
  Color border = colour("#d1d5db");
  Color hoveredSurface = colour("#f3f4f6");
  Color pressedSurface = colour("#e5e7eb");
  Color text = colour("#111827");
  Color mutedText = colour("#6b7280");
  Color accent = colour("#2563eb");
  Color hoveredAccent = colour("#1d4ed8");
  Color pressedAccent = colour("#1e40af");
  Color success = colour("#15803d");
  Color warning = colour("#b45309");
  Color danger = colour("#b91c1c");
  Color onAccent = colour("#ffffff");
  Color focusRing = colour("#2563eb");
  Color inactiveAccent = colour("#93c5fd");
  // Disabled controls are drawn in this colour rather than faded, where fading would lose
  // the contrast the user asked for.
  std::optional<Color> disabledText;
};

}  // namespace scrollcap::ui
