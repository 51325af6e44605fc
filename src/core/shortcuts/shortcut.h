#pragma once
// Shortcut strings ("Ctrl+Alt+L"): the grammar a settings file may use, the canonical form
// by which two spellings name the same combination, and the names the recorder makes.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace scrollcap {

// Modifier flags as RegisterHotKey takes them.
inline constexpr unsigned hotkeyAlt = 0x1, hotkeyCtrl = 0x2, hotkeyShift = 0x4, hotkeyWin = 0x8;
// Holding the keys down fires the action once.
inline constexpr unsigned hotkeyNoRepeat = 0x4000;

struct hotkey {
  unsigned modifiers = 0;   // hotkeyCtrl | hotkeyAlt | ...
  unsigned virtualKey = 0;  // the Windows virtual-key code
  std::string canonical;    // "Super+Ctrl+Alt+Shift+Key", the modifiers held in this order
  friend bool operator==(const hotkey&, const hotkey&) = default;
};

// The combination a shortcut string names, or why it names none.
Result<hotkey> parseShortcut(std::string_view text);

// True when the string, lowered, begins with "ctrl+", "alt+", "shift+" or "win+".
bool validHotkey(std::string_view key);

// Modifier bits of the toolkit's key events.
inline constexpr unsigned keyShift = 1, keyCtrl = 2, keyAlt = 4, keyWin = 8;
// The recorder's name for a combination ("Ctrl+Alt+F5"), or empty when it has no
// modifier or its key is not a letter, digit, F1 to F12 or one of the few named keys.
// `virtualKey` is the Windows virtual-key code of the key pressed.
std::string shortcutName(unsigned modifiers, unsigned virtualKey);

}  // namespace scrollcap
