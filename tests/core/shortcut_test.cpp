#include "core/shortcuts/shortcut.h"

#include <gtest/gtest.h>

#include <string>

namespace scrollcap {
namespace {

TEST(ShortcutGrammar, AcceptedStringsAndTheirCombination) {
  struct Case {
    const char* text;
    const char* canonical;
    unsigned modifiers, virtualKey;
  };
  // clang-format off
  const Case cases[] = {
      // The defaults, and every spelling of every modifier.
      {"Ctrl+Alt+L", "Ctrl+Alt+L", hotkeyCtrl | hotkeyAlt, 'L'},
      {"Ctrl+Alt+S", "Ctrl+Alt+S", hotkeyCtrl | hotkeyAlt, 'S'},
      {"Ctrl+Alt+R", "Ctrl+Alt+R", hotkeyCtrl | hotkeyAlt, 'R'},
      {"control+a", "Ctrl+A", hotkeyCtrl, 'A'},
      {"CmdOrCtrl+a", "Ctrl+A", hotkeyCtrl, 'A'},
      {"CommandOrControl+a", "Ctrl+A", hotkeyCtrl, 'A'},
      {"ALT+a", "Alt+A", hotkeyAlt, 'A'},
      {"AltGr+a", "Alt+A", hotkeyAlt, 'A'},
      {"option+a", "Alt+A", hotkeyAlt, 'A'},
      {"Shift+a", "Shift+A", hotkeyShift, 'A'},
      {"Win+a", "Super+A", hotkeyWin, 'A'},
      {"super+a", "Super+A", hotkeyWin, 'A'},
      {"Meta+a", "Super+A", hotkeyWin, 'A'},
      {"cmd+a", "Super+A", hotkeyWin, 'A'},
      {"Command+a", "Super+A", hotkeyWin, 'A'},
      // Order, case and white space do not matter; the canonical order is Super, Ctrl, Alt, Shift.
      {"shift+win+alt+ctrl+z", "Super+Ctrl+Alt+Shift+Z", hotkeyWin | hotkeyCtrl | hotkeyAlt | hotkeyShift, 'Z'},
      {"  ctrl +  alt+ l ", "Ctrl+Alt+L", hotkeyCtrl | hotkeyAlt, 'L'},
      {"Ctrl+Ctrl+L", "Ctrl+L", hotkeyCtrl, 'L'},
      {"L", "L", 0, 'L'},
      {"7", "7", 0, '7'},
      // Function keys, keypad digits.
      {"Ctrl+F1", "Ctrl+F1", hotkeyCtrl, 0x70},
      {"ctrl+f12", "Ctrl+F12", hotkeyCtrl, 0x7B},
      {"Ctrl+F24", "Ctrl+F24", hotkeyCtrl, 0x87},
      {"Ctrl+num0", "Ctrl+Num0", hotkeyCtrl, 0x60},
      {"Ctrl+NUM9", "Ctrl+Num9", hotkeyCtrl, 0x69},
      // The plus key, written three ways.
      {"Ctrl++", "Ctrl+Plus", hotkeyCtrl, 0xBB},
      {"Ctrl+plus", "Ctrl+Plus", hotkeyCtrl, 0xBB},
      {"+", "Plus", 0, 0xBB},
      {" Ctrl++ ", "Ctrl+Plus", hotkeyCtrl, 0xBB},
      // Punctuation.
      {"Ctrl+,", "Ctrl+,", hotkeyCtrl, 0xBC},
      {"Ctrl+-", "Ctrl+-", hotkeyCtrl, 0xBD},
      {"Ctrl+.", "Ctrl+.", hotkeyCtrl, 0xBE},
      {"Ctrl+=", "Ctrl+=", hotkeyCtrl, 0xBB},
      {"Ctrl+;", "Ctrl+;", hotkeyCtrl, 0xBA},
      {"Ctrl+/", "Ctrl+/", hotkeyCtrl, 0xBF},
      {"Ctrl+`", "Ctrl+`", hotkeyCtrl, 0xC0},
      {"Ctrl+[", "Ctrl+[", hotkeyCtrl, 0xDB},
      {"Ctrl+\\", "Ctrl+\\", hotkeyCtrl, 0xDC},
      {"Ctrl+]", "Ctrl+]", hotkeyCtrl, 0xDD},
      {"Ctrl+'", "Ctrl+'", hotkeyCtrl, 0xDE},
      // Every named key, and the aliases.
      {"Ctrl+Space", "Ctrl+Space", hotkeyCtrl, 0x20},
      {"Ctrl+tab", "Ctrl+Tab", hotkeyCtrl, 0x09},
      {"Ctrl+CapsLock", "Ctrl+CapsLock", hotkeyCtrl, 0x14},
      {"Ctrl+numlock", "Ctrl+NumLock", hotkeyCtrl, 0x90},
      {"Ctrl+ScrollLock", "Ctrl+ScrollLock", hotkeyCtrl, 0x91},
      {"Ctrl+Backspace", "Ctrl+Backspace", hotkeyCtrl, 0x08},
      {"Ctrl+Delete", "Ctrl+Delete", hotkeyCtrl, 0x2E},
      {"Ctrl+del", "Ctrl+Delete", hotkeyCtrl, 0x2E},
      {"Ctrl+Insert", "Ctrl+Insert", hotkeyCtrl, 0x2D},
      {"Ctrl+ins", "Ctrl+Insert", hotkeyCtrl, 0x2D},
      {"Ctrl+Enter", "Ctrl+Enter", hotkeyCtrl, 0x0D},
      {"Ctrl+Return", "Ctrl+Enter", hotkeyCtrl, 0x0D},
      {"Ctrl+Up", "Ctrl+Up", hotkeyCtrl, 0x26},
      {"Ctrl+Down", "Ctrl+Down", hotkeyCtrl, 0x28},
      {"Ctrl+Left", "Ctrl+Left", hotkeyCtrl, 0x25},
      {"Ctrl+Right", "Ctrl+Right", hotkeyCtrl, 0x27},
      {"Ctrl+Home", "Ctrl+Home", hotkeyCtrl, 0x24},
      {"Ctrl+End", "Ctrl+End", hotkeyCtrl, 0x23},
      {"Ctrl+PageUp", "Ctrl+PageUp", hotkeyCtrl, 0x21},
      {"Ctrl+pagedown", "Ctrl+PageDown", hotkeyCtrl, 0x22},
      {"Ctrl+Escape", "Ctrl+Escape", hotkeyCtrl, 0x1B},
      {"Ctrl+Esc", "Ctrl+Escape", hotkeyCtrl, 0x1B},
      {"Ctrl+VolumeUp", "Ctrl+VolumeUp", hotkeyCtrl, 0xAF},
      {"Ctrl+VolumeDown", "Ctrl+VolumeDown", hotkeyCtrl, 0xAE},
      {"Ctrl+VolumeMute", "Ctrl+VolumeMute", hotkeyCtrl, 0xAD},
      {"Ctrl+MediaNextTrack", "Ctrl+MediaNextTrack", hotkeyCtrl, 0xB0},
      {"Ctrl+MediaPreviousTrack", "Ctrl+MediaPreviousTrack", hotkeyCtrl, 0xB1},
      {"Ctrl+MediaStop", "Ctrl+MediaStop", hotkeyCtrl, 0xB2},
      {"Ctrl+MediaPlayPause", "Ctrl+MediaPlayPause", hotkeyCtrl, 0xB3},
      {"Ctrl+PrintScreen", "Ctrl+PrintScreen", hotkeyCtrl, 0x2C},
      {"Ctrl+NumDec", "Ctrl+NumDec", hotkeyCtrl, 0x6E},
      {"Ctrl+NumAdd", "Ctrl+NumAdd", hotkeyCtrl, 0x6B},
      {"Ctrl+NumSub", "Ctrl+NumSub", hotkeyCtrl, 0x6D},
      {"Ctrl+NumMult", "Ctrl+NumMult", hotkeyCtrl, 0x6A},
      {"Ctrl+NumDiv", "Ctrl+NumDiv", hotkeyCtrl, 0x6F},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto h = parseShortcut(c.text);
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->canonical, c.canonical);
    EXPECT_EQ(h->modifiers, c.modifiers);
    EXPECT_EQ(h->virtualKey, c.virtualKey);
    // The canonical form reads back as itself.
    auto again = parseShortcut(h->canonical);
    ASSERT_TRUE(again) << h->canonical;
    EXPECT_EQ(*again, *h);
  }
}

TEST(ShortcutGrammar, RejectedStrings) {
  for (const char* text : {"",         "   ",        "Ctrl+",     "Ctrl++L",          "+L",           "Ctrl+ +L",
                           "Ctrl+Alt", "Ctrl+Shift", "++",        "Ctrl+ ",           "Hyper+L",      "Ctrl+f01",
                           "Ctrl+F25", "Ctrl+F0",    "Ctrl+F100", "Ctrl+num10",       "Ctrl+numpad5", "Ctrl+é",
                           "Ctrl+!",   "Ctrl+Menu",  "Ctrl+LL",   "Ctrl+Alt+Delete+L"}) {
    EXPECT_FALSE(parseShortcut(text)) << '"' << text << '"';
  }
}

TEST(ShortcutGrammar, ValidHotkeyNeedsALeadingModifier) {
  struct Case {
    const char* key;
    bool valid;
  };
  for (const Case& c : {Case{"Ctrl+Alt+L", true}, Case{"ctrl+l", true}, Case{"ALT+F4", true}, Case{"Shift+A", true},
                        Case{"Win+A", true}, Case{"Super+A", false}, Case{"Control+A", false}, Case{"L", false},
                        Case{" Ctrl+L", false}, Case{"Ctrl", false}, Case{"", false}}) {
    EXPECT_EQ(validHotkey(c.key), c.valid) << c.key;
  }
}

TEST(ShortcutName, TheRecordersNames) {
  struct Case {
    unsigned modifiers, key;
    const char* name;
  };
  // clang-format off
  const Case cases[] = {
      {keyCtrl | keyAlt, 'L', "Ctrl+Alt+L"},
      {keyShift | keyWin | keyAlt | keyCtrl, 'A', "Ctrl+Alt+Shift+Win+A"},
      {keyCtrl | keyAlt, '5', "Ctrl+Alt+5"},
      {keyCtrl | keyAlt, 0x65, "Ctrl+Alt+5"},  // keypad 5
      {keyCtrl, 0x60, "Ctrl+0"},
      {keyCtrl | keyAlt, 0x74, "Ctrl+Alt+F5"},
      {keyCtrl, 0x70, "Ctrl+F1"},
      {keyCtrl, 0x7B, "Ctrl+F12"},
      {keyCtrl, 0x7C, ""},  // F13 and above are not offered
      {keyCtrl, 0x20, "Ctrl+Space"},
      {keyCtrl, 0x0D, "Ctrl+Enter"},
      {keyShift, 0x1B, "Shift+Escape"},
      {keyCtrl, 0x25, "Ctrl+Left"},
      {keyCtrl, 0x27, "Ctrl+Right"},
      {keyCtrl, 0x26, "Ctrl+Up"},
      {keyCtrl, 0x28, "Ctrl+Down"},
      {keyCtrl, 0x24, "Ctrl+Home"},
      {keyCtrl, 0x23, "Ctrl+End"},
      {keyCtrl, 0x21, "Ctrl+PageUp"},
      {keyCtrl, 0x22, "Ctrl+PageDown"},
      {keyCtrl, 0x2E, "Ctrl+Delete"},
      {keyCtrl, 0x2D, "Ctrl+Insert"},
      {keyCtrl, 0x08, "Ctrl+Backspace"},
      {keyCtrl, 0x09, "Ctrl+Tab"},
      {keyCtrl | keyAlt, 0xBC, ""},  // the comma
      {keyCtrl, 0x5D, ""},           // the menu key
      {keyCtrl, 0xAD, ""},           // volume mute
      {keyCtrl, 0x11, ""},           // a modifier key alone
      {0, 'L', ""},                  // no modifier
      {0, 0x70, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(shortcutName(c.modifiers, c.key), c.name) << c.modifiers << " " << c.key;
    // Every name the recorder makes is accepted by the grammar.
    if (*c.name) {
      EXPECT_TRUE(parseShortcut(c.name)) << c.name;
    }
  }
}

}  // namespace
}  // namespace scrollcap
