// Pictures pinned on the screen: from the clipboard, from the editor, and what a pin's menu
// asks of the program (a copy, a save into the folder of the settings, the editor).
#include <new>

#include "app/app_state.h"

namespace scrollcap::app {

void appState::pinClipboard() {
  // Reading and decoding a large picture takes a moment: not on the UI thread.
  shell_.runTask(taskKind::shellWork, [this] {
    Result<std::optional<RgbaImage>> read = [&]() -> Result<std::optional<RgbaImage>> {
      try {
        return shell_.readClipboardImage();
      } catch (const std::bad_alloc&) {
        return fail(Error::outOfMemory());
      }
    }();
    shell_.dispatch([this, &read] {
      if (!read) return report("无法贴图", read.error().text(), "");
      if (!*read) return report("剪贴板中没有图片", "先复制一张图片，再贴图", "");
      pinPicture(capturedPicture{.image = std::move(**read)});
    });
  });
}

void appState::pinPicture(const capturedPicture& picture) {
  shell_.checkUiThread("appState::pinPicture");
  Status pinned = [&]() -> Status {
    try {
      return shell_.pinPicture(picture);
    } catch (const std::bad_alloc&) {
      return fail(Error::outOfMemory());  // each pin holds its own copy of the pixels
    }
  }();
  if (!pinned) return report("无法贴图", pinned.error().text(), "");
  setStatus("已贴图 · 双击或按 Esc 关闭");
}

void appState::pinRequested(pinRequest request) {
  shell_.checkUiThread("appState::pinRequested");
  switch (request.action) {
    case pinAction::copy:
    case pinAction::save: {
      const outputChoice output = request.action == pinAction::copy ? copyOnly : saveOnly;
      shell_.runTask(taskKind::shellWork, [this, output, directory = settings_.config().Directory,
                                           picture = std::move(request.picture)] {
        const captureResult result = outputImage(shell_, directory, output, false, picture);
        shell_.dispatch([this, &result] { showResult(result); });
      });
      return;
    }
    case pinAction::annotate: annotatePin(std::move(request)); return;
  }
}

void appState::annotatePin(pinRequest request) {
  // One run at a time: the editor is a run of its own, without an overlay.
  if (capture_.busy()) return setStatus("请先完成当前的截图或录屏");
  capture_.start(stillCapture);
  capture_.picked({});
  tray_.hidePanel();
  // Without a place the editor opens in a window of its own beside the pin, scrolled and
  // zoomed as a long screenshot's: the pin may be zoomed, turned or larger than the screen.
  request.picture.place = {};
  shell_.runTask(taskKind::capture, [this, request = std::move(request)] {
    const selection at{.rect = request.area, .output = saveOnly, .dpi = request.picture.dpi};
    Result<editedPicture> edited = [&]() -> Result<editedPicture> {
      try {
        return screen_.editPicture(request.picture, at);
      } catch (const std::bad_alloc&) {
        return fail(Error::outOfMemory());
      }
    }();
    shell_.dispatch([this, &edited, &request] {
      finishCapture();
      if (!edited) return report("无法标注贴图", edited.error().text(), "");
      using annotate::editorOutcome;
      const editorOutcome end = edited->end;
      if (end == editorOutcome::cancel || end == editorOutcome::none || end == editorOutcome::repick) return;
      // The marked picture takes the pin's place; a copy or a save of it goes out as well.
      if (Status replaced = shell_.replacePin(request.pin, edited->picture); !replaced)
        return report("无法更新贴图", replaced.error().text(), "");
      setStatus("贴图已更新");
      if (end == editorOutcome::copy || end == editorOutcome::save)
        pinRequested({end == editorOutcome::copy ? pinAction::copy : pinAction::save, request.pin,
                      std::move(edited->picture), request.area});
    });
  });
}

}  // namespace scrollcap::app
