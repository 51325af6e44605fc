#pragma once
// Pictures pinned on top of everything, each in a window of its own on the UI thread: at
// 100 % where the picture was taken (one picture pixel a screen pixel), inside a thin frame
// and a soft shadow, dragged anywhere, zoomed with the wheel about the pointer, made
// see-through with Ctrl and the wheel, turned with 1 and 2, flipped with 3 and 4, closed
// with Esc or a double-click. Ctrl+C, Ctrl+S and the menu (a right click, the menu key or
// Shift+F10) ask the program for a copy, a save or the editor. A right click closes nothing.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/error.h"
#include "core/image/picture.h"

namespace scrollcap::win {

struct pinWindow;

class PinBoard {
 public:
  PinBoard();
  PinBoard(const PinBoard&) = delete;
  PinBoard& operator=(const PinBoard&) = delete;
  ~PinBoard();

  // On the UI thread. A picture with a place shows there; one without, centred on
  // `pointer`; both within that monitor's work area.
  [[nodiscard]] Result<HWND> pin(const capturedPicture& picture, POINT pointer);
  // The picture of pin `number` replaced, its top left corner where it was, at 100 %.
  Status replace(int number, const capturedPicture& picture);
  void closeAll();
  std::size_t count() const { return pins_.size(); }
  std::vector<HWND> windows() const;
  // Where a pin's picture is on the screen, inside its frame and shadow.
  Rect pictureArea(HWND window) const;

  // What a pin asks of the program: a copy, a save, the editor.
  std::function<void(app::pinRequest)> onRequest;

 private:
  friend LRESULT CALLBACK pinMessage(HWND window, UINT message, WPARAM wp, LPARAM lp);
  void forget(pinWindow* pin);

  std::list<std::unique_ptr<pinWindow>> pins_;
  int made_ = 0;  // pins are numbered in the order they were made
};

// "贴图 N".
std::string pinTitle(int number);

// The items of a pin's menu, in order; a separator before "关闭".
enum class pinMenuItem { copy = 1, save, annotate, actualSize, close, closeAll };

}  // namespace scrollcap::win
