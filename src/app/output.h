#pragma once
// A captured picture to its file and/or the clipboard.
#include <cstdint>
#include <optional>
#include <string>

#include "app/shell.h"
#include "core/error.h"
#include "core/image/image.h"
#include "core/image/picture.h"
#include "core/settings/settings.h"

namespace scrollcap::app {

struct captureResult {
  std::string path;          // the saved PNG; empty when nothing was saved
  bool copied = false;       // the picture is on the clipboard
  std::optional<Error> err;  // the save error and the copy error, joined in that order
};

// `mode`: saveOnly, copyOnly or saveAndCopy; `isLong` names the file "scrollcap-…".
// The copy comes after the file is written. A PNG that comes with the picture is used as
// it is, for the file and the clipboard.
captureResult outputImage(Shell& shell, const std::string& directory, outputChoice mode, bool isLong,
                          const capturedPicture& shot);

}  // namespace scrollcap::app
