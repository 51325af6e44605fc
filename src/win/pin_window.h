#pragma once
// Pictures pinned on top of everything, each in a window of its own on the UI thread: at
// 100 % where the picture was taken (one picture pixel a screen pixel), dragged anywhere,
// zoomed with the wheel about the pointer, made see-through with Ctrl and the wheel,
// turned with 1 and 2, flipped with 3 and 4, copied with Ctrl+C, closed with Esc or a
// double-click. A right click closes nothing.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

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
  void closeAll();
  std::size_t count() const { return pins_.size(); }
  std::vector<HWND> windows() const;

  // What Ctrl+C on a pin reports when the clipboard refuses the picture.
  std::function<void(const Error&)> onFailure;

 private:
  friend LRESULT CALLBACK pinMessage(HWND window, UINT message, WPARAM wp, LPARAM lp);
  void forget(pinWindow* pin);

  std::list<std::unique_ptr<pinWindow>> pins_;
  int made_ = 0;  // pins are numbered in the order they were made
};

// "贴图 N".
std::string pinTitle(int number);

}  // namespace scrollcap::win
