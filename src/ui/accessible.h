#pragma once
// The element tree as a screen reader sees it: what each control is, its name, value and
// state, where it is, and what its default action does. Layout containers without a role
// are left out and their children lifted; options of a choice become radio buttons.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/element.h"

namespace scrollcap::ui {

enum class AccessibleRole { window, button, tabList, tab, group, radioButton, textField, staticText };

struct AccessibleNode {
  // Stable across frames for the same control (its element id; an option mixes in its
  // index), so that a reader's object and an event's child id find it again.
  std::uint64_t key = 0;
  ElementId element = 0;
  int option = -1;  // the option of a segmented control, for a radio button
  AccessibleRole role = AccessibleRole::window;
  std::string name, value, description;
  RectF rect{};  // logical units of the window
  bool focusable = false, focused = false, disabled = false, checked = false, selected = false;
  bool offscreen = false;     // scrolled out of its scroll area's view
  std::string defaultAction;  // empty: none
  int parent = -1;
  std::vector<int> children;
};

// The nodes of a frame; nodes[0] is the window, named `windowName`, the rest in reading
// order with parents before their children.
std::vector<AccessibleNode> accessibleNodes(const Element& root, const std::string& windowName);

// The key of option `option` of the segmented control `element`.
std::uint64_t optionKey(ElementId element, int option);

}  // namespace scrollcap::ui
