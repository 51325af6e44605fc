#pragma once
// The Enter key and the mouse buttons that end a long screenshot, taken out of the
// system's input for as long as the run collects frames: they would otherwise also reach
// the window being captured, typing a line break into a document, sending a chat message
// or following the link under the pointer. The wheel, the pointer's moves and every other
// key pass untouched, so scrolling by hand works as before.
#include <memory>

namespace scrollcap::win {

class stopKeyHook {
 public:
  // Hooks the keyboard and the mouse from a thread of its own, which answers each event at
  // once; when the system refuses, `active()` is false and nothing is taken.
  stopKeyHook();
  // Takes the release of a key or button it took the press of (waiting a moment for it),
  // then gives the input back.
  ~stopKeyHook();
  stopKeyHook(const stopKeyHook&) = delete;
  stopKeyHook& operator=(const stopKeyHook&) = delete;

  bool active() const;
  // True once Enter or a mouse button was pressed since the hook was made.
  bool pressed() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace scrollcap::win
