#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "core/error.h"

namespace scrollcap::win {

// The system's folder picker, modal to `owner`, opened in `start` when that folder exists:
// the chosen folder's path, or nothing when the user cancelled. Needs COM on the thread.
Result<std::optional<std::string>> pickFolderDialog(HWND owner, const std::string& title, const std::string& start);

}  // namespace scrollcap::win
