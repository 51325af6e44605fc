#pragma once
// The per-window look: one font family and size, the control radius and the colour slots
// every widget paints with.
#include <string>

#include "ui/color.h"

namespace scrollcap::ui {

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
};

}  // namespace scrollcap::ui
