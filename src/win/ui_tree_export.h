#pragma once
// With SCROLLCAP_UI_TREE naming a folder, every toolkit window writes what it shows there
// (each element's kind, text, accessible name, state and screen rectangle) as
// "<title>.json", so that automated checks can find and click elements as a person would.
#include <windows.h>

#include <string>

#include "ui/element.h"

namespace scrollcap::win {

class uiTreeExport {
 public:
  // Writes the tree of `hwnd` laid out at `scale` device pixels per logical unit, when the
  // folder is set and the tree changed or its file was taken away.
  void write(HWND hwnd, const ui::Element& root, float scale);

 private:
  std::string written_;
};

}  // namespace scrollcap::win
