/*
 * Saves a picture, copies it, or does both, and reports what succeeded along with what failed.
 */
#include "app/output.h"

#include "core/output/save_image.h"
#include "core/settings/settings.h"

namespace scrollcap::app {

captureResult outputImage(Shell& shell, const std::string& directory, outputChoice mode, bool isLong,
                          const capturedPicture& shot) {
  captureResult result;
  std::optional<Error> saveError, copyError;
  // Each step is skipped only by the mode that excludes it, so saveAndCopy runs both. A failed
  // save does not stop the copy: the result then has copied true, an empty path and the save
  // error.
  if (mode != copyOnly) {
    auto saved = saveImage(directory, isLong ? "scrollcap" : "screenshot", shot.image, shot.png.get());
    if (saved) {
      result.path = std::move(*saved);
    } else {
      saveError = std::move(saved.error());
    }
  }
  if (mode != saveOnly) {
    Status copied = shell.writeClipboardImage(shot);
    if (copied) {
      result.copied = true;
    } else {
      copyError = std::move(copied.error());
    }
  }
  result.err = Error::join(std::move(saveError), std::move(copyError));
  return result;
}

}  // namespace scrollcap::app
