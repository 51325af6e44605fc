#pragma once
// The editor on a screenshot: one top-most window over the whole virtual screen showing it
// frozen as it was picked, the selection bright and the rest dimmed, the marks drawn on it
// and the toolbar beside it; on a long screenshot, a window of its own. Either has its own
// message loop on the calling thread (the capture's task, as the overlay's). Its input goes
// to the editor's model; the picture goes out with the marks in its pixels.
#include "app/capture_port.h"

namespace scrollcap::win {

inline constexpr wchar_t editorClass[] = L"ScrollcapPictureEditor";
inline constexpr char editorTitle[] = "Scrollcap · 标注";
inline constexpr char longEditorTitle[] = "Scrollcap · 标注长截图";

// Blocks until the user is done with the picture. `picture` is the grab of `picked`: a
// region (which can still be moved and resized over the frozen screen until something is
// drawn) or a window (which can be cropped); or a long screenshot, which has no place on
// the screen and opens in a window of its own where it scrolls and zooms.
Result<app::editedPicture> editPicture(const capturedPicture& picture, const selection& picked);

}  // namespace scrollcap::win
