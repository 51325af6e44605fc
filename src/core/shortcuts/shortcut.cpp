/*
 * Translates between shortcut text and a set of modifier flags plus a Windows virtual key. Parsing
 * trims the text, splits it at the plus signs, looks up each part before the last as a modifier
 * and the last as the key, and then rebuilds one canonical spelling. Comparison parses both
 * strings and relies on that spelling, while naming goes the other way, from flags and a key code
 * to text. The lookup tables are constant and nothing is kept between calls.
 */
#include "core/shortcuts/shortcut.h"

#include <algorithm>
#include <array>
#include <vector>

namespace scrollcap {
namespace {

// Changes only ASCII letters, whatever the locale, so the bytes of UTF-8 text pass through
// untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the caller's characters, so it must not outlive them. Blank input
// gives an empty view.
std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Aliases are separate rows with the same canonical text: "del" and "delete" both give "Delete",
// which is what makes them compare equal.
struct namedKey {
  std::string_view name;       // lower case, as written
  std::string_view canonical;  // as the canonical form spells it
  unsigned virtualKey;
};

constexpr std::array<namedKey, 36> namedKeys{{
    {"plus", "Plus", 0xBB},
    {"space", "Space", 0x20},
    {"tab", "Tab", 0x09},
    {"capslock", "CapsLock", 0x14},
    {"numlock", "NumLock", 0x90},
    {"scrolllock", "ScrollLock", 0x91},
    {"backspace", "Backspace", 0x08},
    {"delete", "Delete", 0x2E},
    {"del", "Delete", 0x2E},
    {"insert", "Insert", 0x2D},
    {"ins", "Insert", 0x2D},
    {"enter", "Enter", 0x0D},
    {"return", "Enter", 0x0D},
    {"up", "Up", 0x26},
    {"down", "Down", 0x28},
    {"left", "Left", 0x25},
    {"right", "Right", 0x27},
    {"home", "Home", 0x24},
    {"end", "End", 0x23},
    {"pageup", "PageUp", 0x21},
    {"pagedown", "PageDown", 0x22},
    {"escape", "Escape", 0x1B},
    {"esc", "Escape", 0x1B},
    {"volumeup", "VolumeUp", 0xAF},
    {"volumedown", "VolumeDown", 0xAE},
    {"volumemute", "VolumeMute", 0xAD},
    {"medianexttrack", "MediaNextTrack", 0xB0},
    {"mediaprevioustrack", "MediaPreviousTrack", 0xB1},
    {"mediastop", "MediaStop", 0xB2},
    {"mediaplaypause", "MediaPlayPause", 0xB3},
    {"printscreen", "PrintScreen", 0x2C},
    {"numdec", "NumDec", 0x6E},
    {"numadd", "NumAdd", 0x6B},
    {"numsub", "NumSub", 0x6D},
    {"nummult", "NumMult", 0x6A},
    {"numdiv", "NumDiv", 0x6F},
}};

// The punctuation keys: the character and its virtual key ("+" is the Plus key).
constexpr std::array<std::pair<char, unsigned>, 12> punctuation{{
    {',', 0xBC},
    {'-', 0xBD},
    {'.', 0xBE},
    {'=', 0xBB},
    {'+', 0xBB},
    {';', 0xBA},
    {'/', 0xBF},
    {'`', 0xC0},
    {'[', 0xDB},
    {'\\', 0xDC},
    {']', 0xDD},
    {'\'', 0xDE},
}};

// The key part: its virtual key and canonical spelling.
bool parseKey(std::string_view part, unsigned& virtualKey, std::string& canonical) {
  // From here on only lower case is compared, so the names in the table must be lower case to be
  // found.
  const std::string k = lower(part);
  if (k.size() == 1) {
    const char c = k[0];
    if (c >= 'a' && c <= 'z') {
      // The virtual-key code of a letter is its upper-case ASCII code, so "q" gives 0x51 and the
      // canonical "Q".
      virtualKey = static_cast<unsigned>(c - 'a' + 'A');
      canonical = std::string(1, static_cast<char>(virtualKey));
      return true;
    }
    if (c >= '0' && c <= '9') {
      virtualKey = static_cast<unsigned>(c);
      canonical = k;
      return true;
    }
    for (auto [ch, vk] : punctuation)
      if (ch == c) {
        virtualKey = vk;
        // The plus sign is spelled out because "+" separates the parts of the canonical form;
        // "Ctrl++" and "Ctrl+Plus" thus both become "Ctrl+Plus".
        canonical = c == '+' ? "Plus" : k;
        return true;
      }
    return false;
  }
  // F1 to F24, decimal without a leading zero.
  if (k[0] == 'f' && k.size() <= 3 && k[1] >= '1' && k[1] <= '9' &&
      std::all_of(k.begin() + 1, k.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most two digits get here, so the conversion cannot throw; "f25" to "f99" are turned down
    // by the range check. "f13" gives 0x70 + 12 = 0x7C.
    const int n = std::stoi(k.substr(1));
    if (n < 1 || n > 24) return false;
    virtualKey = 0x70 + static_cast<unsigned>(n - 1);
    canonical = "F";
    canonical += std::to_string(n);
    return true;
  }
  // Only a single digit after "num" counts here: "num5" gives 0x65, while "numlock" and "numadd"
  // go on to the table.
  if (k.size() == 4 && k.starts_with("num") && k[3] >= '0' && k[3] <= '9') {
    virtualKey = 0x60 + static_cast<unsigned>(k[3] - '0');
    canonical = "Num" + k.substr(3);
    return true;
  }
  for (const namedKey& n : namedKeys)
    if (!n.name.empty() && n.name == k) {
      virtualKey = n.virtualKey;
      canonical = n.canonical;
      return true;
    }
  return false;
}

// Zero means that the word is no modifier, which the caller reports as an error. Synonyms share a
// flag, so their differences vanish from the canonical form.
unsigned modifierFlag(std::string_view part) {
  const std::string m = lower(part);
  if (m == "ctrl" || m == "control" || m == "cmdorctrl" || m == "commandorcontrol") return modCtrl;
  if (m == "alt" || m == "altgr" || m == "option") return modAlt;
  if (m == "shift") return modShift;
  if (m == "win" || m == "super" || m == "meta" || m == "cmd" || m == "command") return modWin;
  return 0;
}

}  // namespace

Result<hotkey> parseShortcut(std::string_view text) {
  const std::string_view s = trim(text);
  if (s.empty()) return fail("快捷键为空");
  std::vector<std::string_view> parts;
  // A lone "+" is the Plus key without a modifier; splitting it would leave two empty parts and
  // fail.
  if (s == "+") {
    parts.push_back("+");
  } else {
    // In a final "++" the first plus separates and the second is the key. "Ctrl+Shift++" leaves
    // the head "Ctrl+Shift", and the key is appended after the split.
    const bool plusKey = s.ends_with("++");
    std::string_view head = plusKey ? s.substr(0, s.size() - 2) : s;
    // Empty pieces are kept on purpose: "Ctrl++A" splits into "Ctrl", an empty part and "A", and
    // the empty part is rejected below.
    for (std::size_t start = 0;;) {
      const std::size_t at = head.find('+', start);
      parts.push_back(head.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
    if (plusKey) parts.push_back("+");
  }
  hotkey h;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = trim(parts[i]);
    if (part.empty()) return fail("快捷键格式无效：" + std::string(text));
    if (i + 1 < parts.size()) {
      const unsigned flag = modifierFlag(part);
      if (!flag) return fail("未知的修饰键：" + std::string(part));
      // Flags are combined by OR, so a repeated modifier changes nothing and the written order is
      // forgotten.
      h.modifiers |= flag;
    } else {
      std::string key;
      if (!parseKey(part, h.virtualKey, key)) return fail("未知的按键：" + std::string(part));
      // The key is the last part, so all flags are known by now. Walking them in a fixed order
      // turns "alt+ctrl+q" into "Ctrl+Alt+Q".
      for (auto [flag, name] : {std::pair{modWin, "Super"}, std::pair{modCtrl, "Ctrl"},
                                std::pair{modAlt, "Alt"}, std::pair{modShift, "Shift"}})
        if (h.modifiers & flag) h.canonical += std::string(name) + "+";
      h.canonical += key;
    }
  }
  return h;
}

// A test of the prefix alone: nothing is trimmed and the rest is not parsed, so it does not show
// that the key exists.
bool validHotkey(std::string_view key) {
  const std::string k = lower(key);
  return k.starts_with("ctrl+") || k.starts_with("alt+") || k.starts_with("shift+") || k.starts_with("win+");
}

bool sameShortcut(std::string_view a, std::string_view b) {
  const auto first = parseShortcut(a), second = parseShortcut(b);
  if (first && second) return first->canonical == second->canonical;
  // Reached when at least one string does not parse. Two unreadable strings can still match here,
  // as can two empty ones.
  return lower(trim(a)) == lower(trim(b));
}

// The order and the "Win" label differ from the canonical form, but parsing evens that out:
// "Ctrl+Win+Q" becomes "Super+Ctrl+Q". Each name made here begins with a prefix that validHotkey
// accepts.
std::string shortcutName(unsigned modifiers, unsigned virtualKey) {
  std::string name;
  for (auto [bit, label] :
       {std::pair{modCtrl, "Ctrl"}, std::pair{modAlt, "Alt"}, std::pair{modShift, "Shift"}, std::pair{modWin, "Win"}})
    if (modifiers & bit) name += std::string(label) + "+";
  if (name.empty()) return {};
  const unsigned k = virtualKey;
  std::string key;
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) {
    key = std::string(1, static_cast<char>(k));
  } else if (k >= 0x60 && k <= 0x69) {
    // Key 0x65 is named "5", the same as the digit in the main row.
    key = std::string(1, static_cast<char>('0' + (k - 0x60)));  // the keypad's digits are digits
  } else if (k >= 0x70 && k <= 0x7B) {
    key = "F";
    key += std::to_string(k - 0x70 + 1);
  } else {
    switch (k) {
      case 0x20: key = "Space"; break;
      case 0x0D: key = "Enter"; break;
      case 0x1B: key = "Escape"; break;
      case 0x25: key = "Left"; break;
      case 0x27: key = "Right"; break;
      case 0x26: key = "Up"; break;
      case 0x28: key = "Down"; break;
      case 0x24: key = "Home"; break;
      case 0x23: key = "End"; break;
      case 0x21: key = "PageUp"; break;
      case 0x22: key = "PageDown"; break;
      case 0x2E: key = "Delete"; break;
      case 0x2D: key = "Insert"; break;
      case 0x08: key = "Backspace"; break;
      case 0x09: key = "Tab"; break;
      // Drops the modifiers gathered so far as well, so a caller never gets a half-finished name
      // such as "Ctrl+".
      default: return {};
    }
  }
  return name + key;
}

}  // namespace scrollcap
