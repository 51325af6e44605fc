#pragma once
// The application shell on Win32: one hidden host window on the UI thread receives the
// tray callbacks, second-start hand-overs, dispatched closures and quit requests.
#include <windows.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "win/dpi.h"
#include "win/handle.h"
#include "win/pin_window.h"

namespace scrollcap::win {

class Win32Window;
class Win32Tray;

class Win32Shell final : public app::Shell {
 public:
  // `args`: this start's arguments after the program path, handed over on a second start.
  explicit Win32Shell(std::vector<std::string> args);
  ~Win32Shell() override;

  void setName(const std::string& name) override;
  bool requestSingleInstanceLock() override;
  void onSecondInstance(std::function<void(std::vector<std::string>, std::string)> handler) override;
  void onReady(std::function<void()> handler) override;
  void onBeforeQuit(std::function<void(app::QuitEvent&)> handler) override;
  void onWillQuit(std::function<void()> handler) override;
  Status run() override;
  void quit() override;

  Result<std::shared_ptr<app::Window>> createWindow(const app::WindowOptions& options) override;
  Result<std::shared_ptr<app::TrayIcon>> createTray(const std::string& id, std::span<const std::uint8_t> png,
                                                    const std::string& tooltip) override;
  Point cursorPosition() override;
  app::Bounds workAreaNearest(Point p) override;
  void dispatch(std::function<void()> task) override;
  void runTask(app::taskKind kind, std::function<void()> task) override;
  Status writeClipboardImage(const capturedPicture& picture) override;
  Result<std::optional<RgbaImage>> readClipboardImage() override;
  Status showNotification(const app::Notification& notification) override;
  Result<std::optional<std::string>> pickFolder(app::Window* owner, const std::string& title,
                                                const std::string& start) override;
  Status revealFile(const std::string& path) override;
  Status openPath(const std::string& path) override;
  Status registerShortcut(const std::string& accelerator, std::function<void()> action) override;
  bool isShortcutRegistered(const std::string& accelerator) override;
  void unregisterShortcut(const std::string& accelerator) override;
  Status pinPicture(const capturedPicture& picture) override;
  Status replacePin(int pin, const capturedPicture& picture) override;
  void closeAllPins() override;
  std::size_t pinCount() override;
  void onPinRequest(std::function<void(app::pinRequest)> handler) override;
  void checkUiThread(const char* what) override;
  std::string downloadsFolder() override;
  std::string configDirectory() override;

  HWND host() const { return host_; }
  // The host window's tray callback message (wParam: icon id, lParam: event), and the id
  // of the icon a notice gets while the program has none of its own.
  static constexpr UINT trayCallbackMessage = WM_APP + 4;
  static constexpr UINT temporaryTrayId = 1000;
  // The class of the host window, titled with the program's name.
  static constexpr wchar_t hostClass[] = L"ScrollcapShellHost";
  bool quitting() const { return quitting_; }

 private:
  friend LRESULT CALLBACK forwardToOwner<Win32Shell>(HWND, UINT, WPARAM, LPARAM);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  bool createHost();
  void receiveHandOver(const COPYDATASTRUCT& data);
  void runQuit();
  // The quit that goes ahead: the windows closed, will-quit, the loop told to end.
  void leave();
  // The session ends: what runs is stopped and saved before this returns.
  void endSession();
  // Waits for every background task to return, serving their dispatches meanwhile; their
  // windows (an overlay, a folder dialog) are asked to close.
  void waitForTasks();
  // On the UI thread: the notice on the program's icon, or on a temporary one.
  Status notifyOnUiThread(const app::Notification& notification);
  // Runs `work` on the UI thread and returns its answer; an error once the loop is gone.
  Status onUiThread(const std::function<Status()>& work);

  std::vector<std::string> args_;
  std::string name_ = "Scrollcap";
  unique_kernel_handle lock_;
  HWND host_ = nullptr;
  DWORD uiThread_ = 0;
  UINT taskbarCreated_ = 0;
  bool quitting_ = false;
  std::atomic<bool> looping_ = false;  // the event loop runs and will answer a dispatch
  std::vector<std::function<void(std::vector<std::string>, std::string)>> secondInstance_;
  std::vector<std::function<void()>> ready_, willQuit_;
  std::vector<std::function<void(app::QuitEvent&)>> beforeQuit_;
  std::vector<std::weak_ptr<Win32Window>> windows_;
  std::vector<std::weak_ptr<Win32Tray>> trays_;
  struct hotkeyBinding {
    int id;
    std::function<void()> action;
  };
  std::map<std::string, hotkeyBinding> hotkeys_;  // by canonical form
  int nextHotkeyId_ = 1;
  std::shared_ptr<Win32Tray> temporaryTray_;  // for notices while the program has no icon
  PinBoard pins_;

  struct backgroundTask {
    std::thread thread;
    std::atomic<DWORD> threadId = 0;
    std::atomic<bool> done = false;
  };
  std::mutex tasksMutex_;
  std::list<std::unique_ptr<backgroundTask>> tasks_;
  unique_kernel_handle taskEnded_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

}  // namespace scrollcap::win
