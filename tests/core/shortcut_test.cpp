/*
 * Checks shortcut text in both directions against fixed tables. Typed text goes through
 * parseShortcut to a modifier mask, a virtual key and a canonical spelling, which is parsed again;
 * key codes go through shortcutName to a name, which is handed back to parseShortcut. Two further
 * tables cover validHotkey, which is stricter about spelling than the parser, and sameShortcut,
 * which compares two texts. The tests share no state, so their order does not matter.
 */
#include "core/shortcuts/shortcut.h"

#include <gtest/gtest.h>

#include <string>

namespace scrollcap {
namespace {

// Some aliases are easy to mix up: "cmd" alone gives modWin, while "CmdOrCtrl" gives modCtrl, and
// "AltGr" is plain modAlt. "Ctrl+=" and "Ctrl+Plus" share key 0xBB yet keep different canonical
// texts, so the canonical form cannot be rebuilt from the modifiers and key alone.
TEST(ShortcutGrammar, AcceptedStringsAndTheirCombination) {
  struct Case {
    const char* text;
    const char* canonical;
    // Letters and digits use their uppercase ASCII value as the key, so "a" and "A" both give 'A'.
    // Function keys run on from F1 at 0x70: F12 is 0x70 + 11 = 0x7B and F24 is 0x70 + 23 = 0x87.
    unsigned modifiers, virtualKey;
  };
  // clang-format off
  const Case cases[] = {
      // The defaults, and every spelling of every modifier.
      {"Ctrl+Alt+L", "Ctrl+Alt+L", modCtrl | modAlt, 'L'},
      {"Ctrl+Alt+S", "Ctrl+Alt+S", modCtrl | modAlt, 'S'},
      {"Ctrl+Alt+R", "Ctrl+Alt+R", modCtrl | modAlt, 'R'},
      {"control+a", "Ctrl+A", modCtrl, 'A'},
      {"CmdOrCtrl+a", "Ctrl+A", modCtrl, 'A'},
      {"CommandOrControl+a", "Ctrl+A", modCtrl, 'A'},
      {"ALT+a", "Alt+A", modAlt, 'A'},
      {"AltGr+a", "Alt+A", modAlt, 'A'},
      {"option+a", "Alt+A", modAlt, 'A'},
      {"Shift+a", "Shift+A", modShift, 'A'},
      {"Win+a", "Super+A", modWin, 'A'},
      {"super+a", "Super+A", modWin, 'A'},
      {"Meta+a", "Super+A", modWin, 'A'},
      {"cmd+a", "Super+A", modWin, 'A'},
      {"Command+a", "Super+A", modWin, 'A'},
      // Order, case and white space do not matter; the canonical order is Super, Ctrl, Alt, Shift.
      {"shift+win+alt+ctrl+z", "Super+Ctrl+Alt+Shift+Z", modWin | modCtrl | modAlt | modShift, 'Z'},
      {"  ctrl +  alt+ l ", "Ctrl+Alt+L", modCtrl | modAlt, 'L'},
      {"Ctrl+Ctrl+L", "Ctrl+L", modCtrl, 'L'},
      {"L", "L", 0, 'L'},
      {"7", "7", 0, '7'},
      // Function keys, keypad digits.
      {"Ctrl+F1", "Ctrl+F1", modCtrl, 0x70},
      {"ctrl+f12", "Ctrl+F12", modCtrl, 0x7B},
      {"Ctrl+F24", "Ctrl+F24", modCtrl, 0x87},
      {"Ctrl+num0", "Ctrl+Num0", modCtrl, 0x60},
      {"Ctrl+NUM9", "Ctrl+Num9", modCtrl, 0x69},
      // The plus key, written three ways.
      {"Ctrl++", "Ctrl+Plus", modCtrl, 0xBB},
      {"Ctrl+plus", "Ctrl+Plus", modCtrl, 0xBB},
      {"+", "Plus", 0, 0xBB},
      {" Ctrl++ ", "Ctrl+Plus", modCtrl, 0xBB},
      // Punctuation.
      {"Ctrl+,", "Ctrl+,", modCtrl, 0xBC},
      {"Ctrl+-", "Ctrl+-", modCtrl, 0xBD},
      {"Ctrl+.", "Ctrl+.", modCtrl, 0xBE},
      {"Ctrl+=", "Ctrl+=", modCtrl, 0xBB},
      {"Ctrl+;", "Ctrl+;", modCtrl, 0xBA},
      {"Ctrl+/", "Ctrl+/", modCtrl, 0xBF},
      {"Ctrl+`", "Ctrl+`", modCtrl, 0xC0},
      {"Ctrl+[", "Ctrl+[", modCtrl, 0xDB},
      {"Ctrl+\\", "Ctrl+\\", modCtrl, 0xDC},
      {"Ctrl+]", "Ctrl+]", modCtrl, 0xDD},
      {"Ctrl+'", "Ctrl+'", modCtrl, 0xDE},
      // Every named key, and the aliases.
      {"Ctrl+Space", "Ctrl+Space", modCtrl, 0x20},
      {"Ctrl+tab", "Ctrl+Tab", modCtrl, 0x09},
      {"Ctrl+CapsLock", "Ctrl+CapsLock", modCtrl, 0x14},
      {"Ctrl+numlock", "Ctrl+NumLock", modCtrl, 0x90},
      {"Ctrl+ScrollLock", "Ctrl+ScrollLock", modCtrl, 0x91},
      {"Ctrl+Backspace", "Ctrl+Backspace", modCtrl, 0x08},
      {"Ctrl+Delete", "Ctrl+Delete", modCtrl, 0x2E},
      {"Ctrl+del", "Ctrl+Delete", modCtrl, 0x2E},
      {"Ctrl+Insert", "Ctrl+Insert", modCtrl, 0x2D},
      {"Ctrl+ins", "Ctrl+Insert", modCtrl, 0x2D},
      {"Ctrl+Enter", "Ctrl+Enter", modCtrl, 0x0D},
      {"Ctrl+Return", "Ctrl+Enter", modCtrl, 0x0D},
      {"Ctrl+Up", "Ctrl+Up", modCtrl, 0x26},
      {"Ctrl+Down", "Ctrl+Down", modCtrl, 0x28},
      {"Ctrl+Left", "Ctrl+Left", modCtrl, 0x25},
      {"Ctrl+Right", "Ctrl+Right", modCtrl, 0x27},
      {"Ctrl+Home", "Ctrl+Home", modCtrl, 0x24},
      {"Ctrl+End", "Ctrl+End", modCtrl, 0x23},
      {"Ctrl+PageUp", "Ctrl+PageUp", modCtrl, 0x21},
      {"Ctrl+pagedown", "Ctrl+PageDown", modCtrl, 0x22},
      {"Ctrl+Escape", "Ctrl+Escape", modCtrl, 0x1B},
      {"Ctrl+Esc", "Ctrl+Escape", modCtrl, 0x1B},
      {"Ctrl+VolumeUp", "Ctrl+VolumeUp", modCtrl, 0xAF},
      {"Ctrl+VolumeDown", "Ctrl+VolumeDown", modCtrl, 0xAE},
      {"Ctrl+VolumeMute", "Ctrl+VolumeMute", modCtrl, 0xAD},
      {"Ctrl+MediaNextTrack", "Ctrl+MediaNextTrack", modCtrl, 0xB0},
      {"Ctrl+MediaPreviousTrack", "Ctrl+MediaPreviousTrack", modCtrl, 0xB1},
      {"Ctrl+MediaStop", "Ctrl+MediaStop", modCtrl, 0xB2},
      {"Ctrl+MediaPlayPause", "Ctrl+MediaPlayPause", modCtrl, 0xB3},
      {"Ctrl+PrintScreen", "Ctrl+PrintScreen", modCtrl, 0x2C},
      {"Ctrl+NumDec", "Ctrl+NumDec", modCtrl, 0x6E},
      {"Ctrl+NumAdd", "Ctrl+NumAdd", modCtrl, 0x6B},
      {"Ctrl+NumSub", "Ctrl+NumSub", modCtrl, 0x6D},
      {"Ctrl+NumMult", "Ctrl+NumMult", modCtrl, 0x6A},
      {"Ctrl+NumDiv", "Ctrl+NumDiv", modCtrl, 0x6F},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto h = parseShortcut(c.text);
    // Must be an ASSERT, because the lines below dereference h. A failure leaves the whole test,
    // so the rows after it are not tried.
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->canonical, c.canonical);
    EXPECT_EQ(h->modifiers, c.modifiers);
    EXPECT_EQ(h->virtualKey, c.virtualKey);
    // The canonical form reads back as itself.
    auto again = parseShortcut(h->canonical);
    ASSERT_TRUE(again) << h->canonical;
    // Compares the parsed values, not just the text: "Ctrl++" becomes "Ctrl+Plus", and parsing
    // that must give an equal result with modCtrl and 0xBB.
    EXPECT_EQ(*again, *h);
  }
}

// Many rows are near misses of accepted text. "+" and "Ctrl++" name the plus key, but "++" and
// "Ctrl++L" fail; a trailing blank does not stand for Space; function keys stop at F24 and take no
// leading zero. Modifiers without a key fail, and so do two keys, as in "Ctrl+Alt+Delete+L". Only
// the refusal is checked, not the error's wording.
TEST(ShortcutGrammar, RejectedStrings) {
  for (const char* text : {"",         "   ",        "Ctrl+",     "Ctrl++L",          "+L",           "Ctrl+ +L",
                           "Ctrl+Alt", "Ctrl+Shift", "++",        "Ctrl+ ",           "Hyper+L",      "Ctrl+f01",
                           "Ctrl+F25", "Ctrl+F0",    "Ctrl+F100", "Ctrl+num10",       "Ctrl+numpad5", "Ctrl+é",
                           "Ctrl+!",   "Ctrl+Menu",  "Ctrl+LL",   "Ctrl+Alt+Delete+L"}) {
    // The quotes keep the empty and all-blank rows visible in a failure message.
    EXPECT_FALSE(parseShortcut(text)) << '"' << text << '"';
  }
}

// The leading modifier must be spelled Ctrl, Alt, Shift or Win, in either case. "Super+A",
// "Control+A" and " Ctrl+L" are therefore refused here although parseShortcut takes such aliases
// and outer blanks. Text that parses is thus not necessarily a valid hotkey.
TEST(ShortcutGrammar, ValidHotkeyNeedsALeadingModifier) {
  struct Case {
    const char* key;
    bool valid;
  };
  // Each element names Case because a range-for cannot deduce the element type from bare nested
  // braces.
  for (const Case& c : {Case{"Ctrl+Alt+L", true}, Case{"ctrl+l", true}, Case{"ALT+F4", true}, Case{"Shift+A", true},
                        Case{"Win+A", true}, Case{"Super+A", false}, Case{"Control+A", false}, Case{"L", false},
                        Case{" Ctrl+L", false}, Case{"Ctrl", false}, Case{"", false}}) {
    EXPECT_EQ(validHotkey(c.key), c.valid) << c.key;
  }
}

// The Hyper rows show what happens with an unknown key name: the texts still match when only case
// differs, but reordering the modifiers makes them different, since there is no combination to
// compare. An empty text does not equal a real shortcut.
TEST(ShortcutGrammar, SameShortcutComparesCombinationsNotSpellings) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  for (const Case& c : {Case{"Ctrl+Alt+Q", "Alt+Ctrl+Q", true}, Case{"ctrl+alt+q", " CTRL + ALT + Q ", true},
                        Case{"Control+Shift+1", "Shift+Ctrl+1", true}, Case{"Win+A", "Super+A", true},
                        Case{"Ctrl+Del", "Ctrl+Delete", true}, Case{"Ctrl+Alt+Q", "Ctrl+Alt+W", false},
                        Case{"Ctrl+Alt+Q", "Ctrl+Shift+Q", false}, Case{"Ctrl+Alt+Hyper", "ctrl+alt+hyper", true},
                        Case{"Ctrl+Alt+Hyper", "Alt+Ctrl+Hyper", false}, Case{"", "Ctrl+Alt+Q", false}}) {
    EXPECT_EQ(sameShortcut(c.a, c.b), c.same) << c.a << " / " << c.b;
    // The swapped call keeps the comparison symmetric, which matters most where just one side is a
    // usable shortcut, as in the row with the empty text.
    EXPECT_EQ(sameShortcut(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

// These names put Ctrl, Alt, Shift, Win in that order, unlike the parser's canonical form, which
// starts with Super; compare the two through sameShortcut rather than as strings. The set of keys
// is also narrower: F13, the comma and volume mute get no name here, though the grammar accepts
// all three.
TEST(ShortcutName, TheRecordersNames) {
  struct Case {
    unsigned modifiers, key;
    // An empty name means the combination is refused, either for its key or for having no
    // modifier.
    const char* name;
  };
  // clang-format off
  const Case cases[] = {
      {modCtrl | modAlt, 'L', "Ctrl+Alt+L"},
      {modShift | modWin | modAlt | modCtrl, 'A', "Ctrl+Alt+Shift+Win+A"},
      {modCtrl | modAlt, '5', "Ctrl+Alt+5"},
      {modCtrl | modAlt, 0x65, "Ctrl+Alt+5"},  // keypad 5
      {modCtrl, 0x60, "Ctrl+0"},
      {modCtrl | modAlt, 0x74, "Ctrl+Alt+F5"},
      {modCtrl, 0x70, "Ctrl+F1"},
      {modCtrl, 0x7B, "Ctrl+F12"},
      {modCtrl, 0x7C, ""},  // F13 and above are not offered
      {modCtrl, 0x20, "Ctrl+Space"},
      {modCtrl, 0x0D, "Ctrl+Enter"},
      {modShift, 0x1B, "Shift+Escape"},
      {modCtrl, 0x25, "Ctrl+Left"},
      {modCtrl, 0x27, "Ctrl+Right"},
      {modCtrl, 0x26, "Ctrl+Up"},
      {modCtrl, 0x28, "Ctrl+Down"},
      {modCtrl, 0x24, "Ctrl+Home"},
      {modCtrl, 0x23, "Ctrl+End"},
      {modCtrl, 0x21, "Ctrl+PageUp"},
      {modCtrl, 0x22, "Ctrl+PageDown"},
      {modCtrl, 0x2E, "Ctrl+Delete"},
      {modCtrl, 0x2D, "Ctrl+Insert"},
      {modCtrl, 0x08, "Ctrl+Backspace"},
      {modCtrl, 0x09, "Ctrl+Tab"},
      {modCtrl | modAlt, 0xBC, ""},  // the comma
      {modCtrl, 0x5D, ""},           // the menu key
      {modCtrl, 0xAD, ""},           // volume mute
      {modCtrl, 0x11, ""},           // a modifier key alone
      {0, 'L', ""},                  // no modifier
      {0, 0x70, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(shortcutName(c.modifiers, c.key), c.name) << c.modifiers << " " << c.key;
    // Every name the recorder makes is accepted by the grammar.
    if (*c.name) {
      // Only acceptance is checked, since a name need not lead back to the same key: keypad 0x65
      // is named "Ctrl+Alt+5", which the grammar reads as the digit '5'. Refused rows are skipped
      // because the parser rejects empty text.
      EXPECT_TRUE(parseShortcut(c.name)) << c.name;
    }
  }
}

}  // namespace
}  // namespace scrollcap
