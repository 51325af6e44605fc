#pragma once
// Shortcut strings ("Ctrl+Alt+L"): the grammar a settings file may use, the canonical form
// by which two spellings name the same combination, and the names the recorder makes.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/input/modifiers.h"

namespace scrollcap {

// Holding the keys down fires the action once.
inline constexpr unsigned hotkeyNoRepeat = 0x4000;

struct hotkey {
  unsigned modifiers = 0;   // modCtrl | modAlt | ...
  unsigned virtualKey = 0;  // the Windows virtual-key code
  std::string canonical;    // "Super+Ctrl+Alt+Shift+Key", the modifiers held in this order
  friend bool operator==(const hotkey&, const hotkey&) = default;
};

// The combination a shortcut string names, or why it names none.
Result<hotkey> parseShortcut(std::string_view text);

// True when the string, lowered, begins with "ctrl+", "alt+", "shift+" or "win+".
bool validHotkey(std::string_view key);

// True when the two strings name the same combination ("Alt+Ctrl+Q" and "ctrl+alt+q"):
// by their canonical forms where both parse, else by their text without regard to case.
bool sameShortcut(std::string_view a, std::string_view b);

// The recorder's name for a combination ("Ctrl+Alt+F5"), or empty when it has no
// modifier or its key is not a letter, digit, F1 to F12 or one of the few named keys.
// `virtualKey` is the Windows virtual-key code of the key pressed.
std::string shortcutName(unsigned modifiers, unsigned virtualKey);

}  // namespace scrollcap
