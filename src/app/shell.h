#pragma once
// The application shell port: everything the application logic needs from the desktop
// (windows, tray, menus, events, quit, displays, dispatch). The Win32 implementation
// lives in src/win; tests drive the logic through a fake.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/image/picture.h"
#include "core/image/geometry.h"
#include "core/image/image.h"

namespace scrollcap::ui {
class Context;
}

namespace scrollcap::app {

// Screen rectangle as position and size, in the shell's units (physical pixels).
struct Bounds {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct WindowOptions {
  std::string title;
  int width = 0, height = 0;  // logical units; the shell scales them for the display
  int minWidth = 0, minHeight = 0;
  bool hidden = true;
  bool frameless = false;
  bool resizable = true;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  // The content: called on every redraw to build the window's elements.
  std::function<void(ui::Context&)> view;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void center() = 0;
  virtual bool isVisible() const = 0;
  virtual Bounds bounds() const = 0;
  virtual void setPosition(int x, int y) = 0;
  virtual void setIcon(std::span<const std::uint8_t> png) = 0;
  virtual void redraw() = 0;
  // The handler returns true to prevent the close.
  virtual void onClose(std::function<bool()> handler) = 0;
  virtual void onBlur(std::function<void()> handler) = 0;
  virtual void onHide(std::function<void()> handler) = 0;
};

struct MenuItem {
  std::string label;
  std::function<void()> action;
  bool separator = false;

  static MenuItem divider() { return {{}, {}, true}; }
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void setImage(std::span<const std::uint8_t> png) = 0;
  virtual void setTooltip(const std::string& tooltip) = 0;
  virtual void onClick(std::function<void()> handler) = 0;
  virtual void onRightClick(std::function<void()> handler) = 0;
  // No menu (nullopt) detaches the current one.
  virtual void setMenu(std::optional<std::vector<MenuItem>> menu) = 0;
  // Shows the attached menu at the icon and returns when it closes; the chosen item's
  // action has run by then.
  virtual void popUpMenu() = 0;
  // Zero width or height when the system cannot tell.
  virtual Bounds bounds() const = 0;
  virtual void destroy() = 0;
};

// A system notification; one with the identifier of a notice still shown replaces it.
struct Notification {
  std::string id;
  std::string title;
  std::string body;
  std::function<void()> onClick;  // run on the UI thread; may be empty
};

// A quit that before-quit handlers may refuse. When the user's session ends (log off,
// shut down, restart) the quit cannot be refused: handlers stop what runs so that it is
// saved, and the shell waits for the running tasks before the program ends.
struct QuitEvent {
  bool prevented = false;
  bool sessionEnding = false;
  void preventDefault() { prevented = true; }
};

// What a background task's thread is prepared for.
enum class taskKind {
  // Notices, folders, the folder dialog: COM single-threaded, as shell objects expect.
  shellWork,
  // A capture run, whose recording writer needs COM multithreaded on its thread.
  capture,
};

// What a pin asks of the program: its picture (turned and flipped as shown) copied, saved
// into the folder of the settings, or opened in the editor.
enum class pinAction { copy, save, annotate };
struct pinRequest {
  pinAction action = pinAction::copy;
  int pin = 0;  // the pin's number, as in its title
  capturedPicture picture;  // with the screen's DPI where the pin is, and no place
  Rect area;                // the pin on the screen
};

// Threads: the shell's events, the handlers given to it and the methods of Window and
// TrayIcon run on the UI thread (the one that calls run()). Methods marked "any thread"
// may also be called from a background task.
class Shell {
 public:
  virtual ~Shell() = default;

  // Before run(), on the thread that will run it.
  virtual void setName(const std::string& name) = 0;
  // False when another instance runs: this start's arguments and working directory have
  // been handed to it and the caller should end. Before run().
  virtual bool requestSingleInstanceLock() = 0;
  // Handlers, subscribed before run(); each is called on the UI thread.
  virtual void onSecondInstance(std::function<void(std::vector<std::string> args, std::string cwd)> handler) = 0;
  virtual void onReady(std::function<void()> handler) = 0;
  virtual void onBeforeQuit(std::function<void(QuitEvent&)> handler) = 0;
  virtual void onWillQuit(std::function<void()> handler) = 0;
  // Runs the event loop until the program quits, then ends the background tasks: their
  // windows are asked to close and every task has returned before run() does, so what
  // they captured (the application state) is still alive while they finish.
  virtual Status run() = 0;
  // Any thread. Queued to the UI thread; the caller never waits.
  virtual void quit() = 0;

  // UI thread.
  [[nodiscard]] virtual Result<std::shared_ptr<Window>> createWindow(const WindowOptions& options) = 0;
  virtual Result<std::shared_ptr<TrayIcon>> createTray(const std::string& id, std::span<const std::uint8_t> png,
                                                       const std::string& tooltip) = 0;

  // Any thread.
  virtual Point cursorPosition() = 0;
  // Any thread. Work area of the display nearest to `p`.
  virtual Bounds workAreaNearest(Point p) = 0;
  // Any thread. Runs `task` on the UI thread: at once when called there, otherwise
  // waiting for it. Once the event loop has ended the task is dropped.
  virtual void dispatch(std::function<void()> task) = 0;

  // Any thread. Runs `task` on a background thread the shell owns, prepared for `kind`.
  virtual void runTask(taskKind kind, std::function<void()> task) = 0;
  // Background task. Puts the picture on the clipboard (as PNG and as bitmaps). The
  // clipboard's data is prepared on the calling thread; only the hand-over to the system
  // runs on the UI thread, which must stay free for the user meanwhile.
  // A PNG that comes with the picture goes on the clipboard as it is.
  virtual Status writeClipboardImage(const capturedPicture& picture) = 0;
  // Background task. The picture on the clipboard, from its PNG when it has one, else from
  // its bitmap; nothing when it holds no picture.
  virtual Result<std::optional<RgbaImage>> readClipboardImage() = 0;
  // Any thread.
  virtual Status showNotification(const Notification& notification) = 0;
  // Background task. The folder dialog, modal to `owner` (may be null), starting in
  // `start`: the chosen folder, or nothing when the user cancelled.
  virtual Result<std::optional<std::string>> pickFolder(Window* owner, const std::string& title,
                                                        const std::string& start) = 0;
  // Background task. Shows the file selected in the file manager; opens a folder or file.
  virtual Status revealFile(const std::string& path) = 0;
  virtual Status openPath(const std::string& path) = 0;

  // UI thread. Global shortcuts, by shortcut string (the grammar of core/shortcuts).
  // Combinations are compared, not spellings. Registering fails for a string that does
  // not parse, one already registered here, or one the system refuses; the action then
  // runs on the UI thread at every press. Unregistering what is not registered does
  // nothing.
  virtual Status registerShortcut(const std::string& accelerator, std::function<void()> action) = 0;
  virtual bool isShortcutRegistered(const std::string& accelerator) = 0;
  virtual void unregisterShortcut(const std::string& accelerator) = 0;

  // UI thread. Pictures pinned on top of everything, each in a window of its own: at the
  // picture's place when it has one, else about the pointer. What a pin asks of the program
  // goes to the handler given by onPinRequest.
  virtual Status pinPicture(const capturedPicture& picture) = 0;
  // The picture of pin `pin` replaced, where it stands; false when that pin is gone.
  virtual Status replacePin(int pin, const capturedPicture& picture) = 0;
  virtual void closeAllPins() = 0;
  virtual std::size_t pinCount() = 0;
  virtual void onPinRequest(std::function<void(pinRequest)> handler) = 0;

  // Any thread. The application's state belongs to the UI thread: a change of it made on
  // another thread is a programming fault, reported here with `what` was changed.
  virtual void checkUiThread(const char* what) = 0;

  // Any thread. The user's downloads folder and configuration directory (empty when
  // unknown).
  virtual std::string downloadsFolder() = 0;
  virtual std::string configDirectory() = 0;
};

}  // namespace scrollcap::app
