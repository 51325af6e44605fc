#include "win/shell.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <thread>

#include "app/app_icon.h"
#include "core/scope_exit.h"
#include "core/shortcuts/shortcut.h"
#include "win/clipboard.h"
#include "win/downloads_folder.h"
#include "win/folder_dialog.h"
#include "win/tray.h"
#include "win/win_string.h"
#include "win/window.h"

namespace scrollcap::win {
namespace {

constexpr const wchar_t* hostClass = Win32Shell::hostClass;
constexpr UINT readyMessage = WM_APP + 1;
constexpr UINT dispatchMessage = WM_APP + 2;
constexpr UINT quitMessage = WM_APP + 3;
constexpr UINT trayMessage = Win32Shell::trayCallbackMessage;
constexpr UINT postedTaskMessage = WM_APP + 5;  // lParam: an owned std::function, run later
constexpr UINT temporaryTrayId = Win32Shell::temporaryTrayId;
constexpr UINT_PTR temporaryTrayTimer = 1;
// A notice's temporary icon goes at the latest this long after the notice.
constexpr UINT temporaryTrayLifeMs = 360'000;
// Tags a second start's hand-over so that stray WM_COPYDATA is ignored.
constexpr ULONG_PTR handOverTag = 0x53434150;  // "SCAP"
constexpr std::size_t handOverLimit = 64 * 1024;

// The hand-over payload: the working directory, then each argument, NUL-terminated UTF-8.
std::string packHandOver(const std::string& cwd, const std::vector<std::string>& args) {
  std::string out = cwd;
  out.push_back('\0');
  for (const std::string& a : args) {
    out += a;
    out.push_back('\0');
  }
  return out;
}

bool unpackHandOver(std::string_view in, std::string& cwd, std::vector<std::string>& args) {
  if (in.empty() || in.back() != '\0') return false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\0') {
      parts.emplace_back(in.substr(start, i - start));
      start = i + 1;
    }
  }
  cwd = std::move(parts.front());
  args.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
  return true;
}

void declareDpiAwareness() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    if (auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))) {
      set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // per-monitor aware, version 2
    }
  }
}

}  // namespace

Win32Shell::Win32Shell(std::vector<std::string> args) : args_(std::move(args)) {
  declareDpiAwareness();
  uiThread_ = GetCurrentThreadId();
}

Win32Shell::~Win32Shell() {
  // Tasks started after run() returned, or without it; their dispatches are dropped.
  waitForTasks();
  temporaryTray_.reset();
  for (auto& [canonical, binding] : hotkeys_) UnregisterHotKey(host_, binding.id);
  hotkeys_.clear();
  for (auto& t : trays_)
    if (auto tray = t.lock()) tray->destroy();
  if (host_) {
    SetWindowLongPtrW(host_, GWLP_USERDATA, 0);
    DestroyWindow(host_);
  }
}

void Win32Shell::setName(const std::string& name) { name_ = name; }

bool Win32Shell::createHost() {
  if (host_) return true;
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = &forwardToOwner<Win32Shell>;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = hostClass;
  RegisterClassExW(&wc);  // already registered is fine
  // A hidden top-level window rather than a message-only one: it must receive the
  // TaskbarCreated broadcast and be able to own a tray menu in the foreground.
  host_ = CreateWindowExW(WS_EX_TOOLWINDOW, hostClass, winString(name_).c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (!host_) return false;
  SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // When the program runs elevated, Windows drops messages from programs at a lower
  // level: the shell's TaskbarCreated and a second start's hand-over (which is tagged,
  // bounded and can only ask for the settings window or a capture) must still arrive.
  ChangeWindowMessageFilterEx(host_, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  if (taskbarCreated_) ChangeWindowMessageFilterEx(host_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
  return true;
}

bool Win32Shell::requestSingleInstanceLock() {
  const std::wstring mutexName = L"Local\\" + winString(name_) + L".SingleInstance";
  lock_.reset(CreateMutexW(nullptr, TRUE, mutexName.c_str()));
  const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
  if (lock_ && !exists) {
    createHost();  // at once, so that a second start finds where to hand over
    return true;
  }
  lock_.reset();

  wchar_t cwd[MAX_PATH * 4] = L"";
  GetCurrentDirectoryW(static_cast<DWORD>(std::size(cwd)), cwd);
  const std::string payload = packHandOver(utf8String(cwd), args_);
  if (payload.size() > handOverLimit) return false;
  // The running instance may still be starting: give its host window a moment to appear.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    if (HWND other = FindWindowW(hostClass, winString(name_).c_str())) {
      DWORD pid = 0;
      GetWindowThreadProcessId(other, &pid);
      AllowSetForegroundWindow(pid);  // so that it may bring its settings window forward
      COPYDATASTRUCT data{handOverTag, static_cast<DWORD>(payload.size()), const_cast<char*>(payload.data())};
      DWORD_PTR result = 0;
      SendMessageTimeoutW(other, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000, &result);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void Win32Shell::onSecondInstance(std::function<void(std::vector<std::string>, std::string)> handler) {
  secondInstance_.push_back(std::move(handler));
}
void Win32Shell::onReady(std::function<void()> handler) { ready_.push_back(std::move(handler)); }
void Win32Shell::onBeforeQuit(std::function<void(app::QuitEvent&)> handler) {
  beforeQuit_.push_back(std::move(handler));
}
void Win32Shell::onWillQuit(std::function<void()> handler) { willQuit_.push_back(std::move(handler)); }

Status Win32Shell::run() {
  uiThread_ = GetCurrentThreadId();
  // The clipboard serves our pictures from this thread; the folder dialog needs COM.
  const HRESULT ole = OleInitialize(nullptr);
  const scopeExit oleEnd([ole] {
    if (FAILED(ole)) return;
    flushClipboard();  // the last picture stays on the clipboard after we are gone
    OleUninitialize();
  });
  if (!createHost()) return fail("无法启动事件循环：" + systemMessage(GetLastError()));
  PostMessageW(host_, readyMessage, 0, 0);
  looping_ = true;
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) {
      looping_ = false;
      return fail("无法启动事件循环：" + systemMessage(GetLastError()));
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  looping_ = false;
  // Every task captured state that lives only as long as the caller of run().
  waitForTasks();
  return {};
}

void Win32Shell::quit() {
  if (host_) PostMessageW(host_, quitMessage, 0, 0);
}

void Win32Shell::runQuit() {
  if (quitting_) return;
  app::QuitEvent event;
  for (auto& h : beforeQuit_) h(event);
  if (event.prevented) return;
  leave();
}

void Win32Shell::leave() {
  quitting_ = true;
  pins_.closeAll();
  for (auto& w : windows_)
    if (auto window = w.lock(); window && window->hwnd()) SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
  for (auto& h : willQuit_) h();
  PostQuitMessage(0);
}

LRESULT Win32Shell::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case readyMessage:
      for (auto& h : ready_) h();
      return 0;
    case dispatchMessage:
      // After the loop a task's dispatch is answered but not run: what it would touch is
      // being taken down.
      if (looping_) (*reinterpret_cast<std::function<void()>*>(lp))();
      return 0;
    case postedTaskMessage: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
      (*task)();
      return 0;
    }
    case quitMessage: runQuit(); return 0;
    case WM_QUERYENDSESSION: return TRUE;  // the user's log-off or shutdown is never refused; WM_ENDSESSION saves
    case WM_ENDSESSION:
      if (wp) endSession();
      return 0;
    case WM_CLOSE:
      // A close request to the program itself (a graceful taskkill sends one to each
      // top-level window) asks it to quit; left to DefWindowProc it would destroy this
      // window and leave a program without tray icon, shortcuts or hand-over.
      quit();
      return 0;
    case trayMessage:
      for (auto& t : trays_)
        if (auto tray = t.lock(); tray && tray->notify(wp, lp)) return 0;
      if (temporaryTray_) {
        auto keep = temporaryTray_;  // its handlers may drop it
        keep->notify(wp, lp);
      }
      return 0;
    case WM_HOTKEY:
      for (auto& [canonical, binding] : hotkeys_)
        if (binding.id == static_cast<int>(wp)) {
          auto action = binding.action;  // the action may change the bindings
          if (action) action();
          break;
        }
      return 0;
    case WM_TIMER:
      if (wp == temporaryTrayTimer) {
        KillTimer(host_, temporaryTrayTimer);
        temporaryTray_.reset();
        return 0;
      }
      break;
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (!data || data->dwData != handOverTag || data->cbData > handOverLimit || !data->lpData) return FALSE;
      receiveHandOver(*data);
      return TRUE;
    }
  }
  if (msg == taskbarCreated_ && taskbarCreated_) {
    for (auto& t : trays_)
      if (auto tray = t.lock()) tray->readd();
    return 0;
  }
  return DefWindowProcW(host_, msg, wp, lp);
}

void Win32Shell::receiveHandOver(const COPYDATASTRUCT& data) {
  std::string cwd;
  std::vector<std::string> args;
  if (!unpackHandOver(std::string_view(static_cast<const char*>(data.lpData), data.cbData), cwd, args)) return;
  // Act after the sender has been answered, so that it can exit at once.
  auto* task = new std::function<void()>([this, args = std::move(args), cwd = std::move(cwd)] {
    for (auto& h : secondInstance_) h(args, cwd);
  });
  if (!PostMessageW(host_, postedTaskMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

Result<std::shared_ptr<app::Window>> Win32Shell::createWindow(const app::WindowOptions& options) {
  auto w = Win32Window::create(options);
  if (!w) return failed(w);
  windows_.push_back(*w);
  return std::shared_ptr<app::Window>(*w);
}

Result<std::shared_ptr<app::TrayIcon>> Win32Shell::createTray(const std::string&, std::span<const std::uint8_t> png,
                                                              const std::string& tooltip) {
  if (!createHost()) return fail("无法创建托盘图标");
  auto tray = std::make_shared<Win32Tray>(host_, static_cast<UINT>(trays_.size() + 1), trayMessage);
  if (auto added = tray->add(png, tooltip); !added) return failed(added);
  trays_.push_back(tray);
  return tray;
}

Point Win32Shell::cursorPosition() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

app::Bounds Win32Shell::workAreaNearest(Point p) {
  MONITORINFO mi{sizeof mi};
  GetMonitorInfoW(MonitorFromPoint(POINT{p.x, p.y}, MONITOR_DEFAULTTONEAREST), &mi);
  return {mi.rcWork.left, mi.rcWork.top, mi.rcWork.right - mi.rcWork.left, mi.rcWork.bottom - mi.rcWork.top};
}

void Win32Shell::dispatch(std::function<void()> task) {
  if (GetCurrentThreadId() == uiThread_) {
    task();
    return;
  }
  // SendMessage runs it on the UI thread and returns when it has run. Once the loop has
  // ended nobody would answer, and a waiting caller would hang the exit.
  if (host_ && looping_) SendMessageW(host_, dispatchMessage, 0, reinterpret_cast<LPARAM>(&task));
}

void Win32Shell::runTask(app::taskKind kind, std::function<void()> task) {
  std::lock_guard lock(tasksMutex_);
  // Tasks that have returned are joined here, so that a long-running program does not
  // collect them.
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  auto record = std::make_unique<backgroundTask>();
  backgroundTask* t = record.get();
  // The apartment each kind needs: shell objects (folders, dialogs) want a single-threaded
  // one; the recording's Media Foundation writer asks for the multithreaded one on the
  // capture's own thread, which fails (RPC_E_CHANGED_MODE) on a single-threaded one.
  const DWORD apartment = kind == app::taskKind::capture ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED;
  t->thread = std::thread([this, t, apartment, task = std::move(task)]() mutable {
    t->threadId = GetCurrentThreadId();
    const HRESULT com = CoInitializeEx(nullptr, apartment | COINIT_DISABLE_OLE1DDE);
    task();
    task = nullptr;  // what it captured goes while its owner still lives
    if (SUCCEEDED(com)) CoUninitialize();
    t->done = true;
    SetEvent(taskEnded_.get());
  });
  tasks_.push_back(std::move(record));
}

void Win32Shell::waitForTasks() {
  auto closeTaskWindows = [this] {
    std::lock_guard lock(tasksMutex_);
    for (const auto& t : tasks_) {
      if (t->done || t->threadId == 0) continue;
      EnumThreadWindows(
          t->threadId,
          [](HWND w, LPARAM) -> BOOL {
            if (IsWindowVisible(w)) PostMessageW(w, WM_CLOSE, 0, 0);
            return TRUE;
          },
          0);
    }
  };
  auto lastClose = std::chrono::steady_clock::now() - std::chrono::hours(1);
  for (;;) {
    std::vector<std::unique_ptr<backgroundTask>> finished;
    bool running = false;
    {
      std::lock_guard lock(tasksMutex_);
      for (auto it = tasks_.begin(); it != tasks_.end();) {
        if ((*it)->done) {
          finished.push_back(std::move(*it));
          it = tasks_.erase(it);
        } else {
          running = true;
          ++it;
        }
      }
    }
    for (auto& t : finished) t->thread.join();
    if (!running) return;
    // A window a task opens later (an overlay that was still starting) is asked too.
    if (std::chrono::steady_clock::now() - lastClose > std::chrono::milliseconds(250)) {
      closeTaskWindows();
      lastClose = std::chrono::steady_clock::now();
    }
    // A task may be waiting in a dispatch: serve sent messages while waiting.
    HANDLE ended = taskEnded_.get();
    MsgWaitForMultipleObjects(1, &ended, FALSE, 100, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void Win32Shell::endSession() {
  if (quitting_) {
    PostQuitMessage(0);
    return;
  }
  // Windows waits for this answer before it ends the process; the reason is what the user
  // reads on the shutdown screen if saving takes a moment.
  ShutdownBlockReasonCreate(host_, L"正在保存截图或录像…");
  app::QuitEvent event;
  event.sessionEnding = true;
  for (auto& h : beforeQuit_) h(event);  // stops the run; the session end cannot be refused
  waitForTasks();
  ShutdownBlockReasonDestroy(host_);
  leave();
}

Status Win32Shell::onUiThread(const std::function<Status()>& work) {
  Status result = fail("程序正在退出");
  dispatch([&] { result = work(); });
  return result;
}

Status Win32Shell::writeClipboardImage(const capturedPicture& picture) {
  // The encoding and conversion take seconds for a long screenshot: they stay on the
  // caller's thread, and the UI thread only hands the result over.
  auto prepared = prepareClipboardImage(picture.image, picture.png);
  if (!prepared) return failed(prepared);
  return onUiThread([&] { return putOnClipboard(std::move(*prepared)); });
}

Result<std::optional<RgbaImage>> Win32Shell::readClipboardImage() { return win::readClipboardImage(); }

Status Win32Shell::pinPicture(const capturedPicture& picture) {
  checkUiThread("Shell::pinPicture");
  POINT pointer{};
  GetCursorPos(&pointer);
  auto pinned = pins_.pin(picture, pointer);
  if (!pinned) return failed(pinned);
  return {};
}

Status Win32Shell::replacePin(int pin, const capturedPicture& picture) {
  checkUiThread("Shell::replacePin");
  return pins_.replace(pin, picture);
}

void Win32Shell::closeAllPins() {
  checkUiThread("Shell::closeAllPins");
  pins_.closeAll();
}

std::size_t Win32Shell::pinCount() { return pins_.count(); }

void Win32Shell::onPinRequest(std::function<void(app::pinRequest)> handler) { pins_.onRequest = std::move(handler); }

Status Win32Shell::showNotification(const app::Notification& notification) {
  return onUiThread([&] { return notifyOnUiThread(notification); });
}

Status Win32Shell::notifyOnUiThread(const app::Notification& n) {
  // A click is handled on the UI thread, as every shell event is.
  for (auto& t : trays_)
    if (auto tray = t.lock()) return tray->showBalloon(n.title, n.body, n.onClick);
  if (!createHost()) return fail("无法发送通知");
  if (!temporaryTray_) {
    auto tray = std::make_shared<Win32Tray>(host_, temporaryTrayId, trayMessage);
    if (auto added = tray->add(app::appIcon(app::idleAccent), name_); !added) return added;
    temporaryTray_ = std::move(tray);
  }
  SetTimer(host_, temporaryTrayTimer, temporaryTrayLifeMs, nullptr);
  return temporaryTray_->showBalloon(n.title, n.body, n.onClick, [this] {
    KillTimer(host_, temporaryTrayTimer);
    temporaryTray_.reset();
  });
}

Result<std::optional<std::string>> Win32Shell::pickFolder(app::Window* owner, const std::string& title,
                                                          const std::string& start) {
  auto* window = dynamic_cast<Win32Window*>(owner);
  return pickFolderDialog(window ? window->hwnd() : nullptr, title, start);
}

Status Win32Shell::revealFile(const std::string& path) {
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(winString(path).c_str());
  if (!item) return fail("找不到文件: " + path);
  const HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  if (FAILED(hr)) return fail(systemMessage(static_cast<unsigned long>(hr)));
  return {};
}

Status Win32Shell::openPath(const std::string& path) {
  const auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", winString(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (code <= 32) return fail(systemMessage(GetLastError()));
  return {};
}

Status Win32Shell::registerShortcut(const std::string& accelerator, std::function<void()> action) {
  auto combination = parseShortcut(accelerator);
  if (!combination) return failed(combination);
  if (hotkeys_.contains(combination->canonical)) return fail("快捷键已注册：" + combination->canonical);
  if (!createHost()) return fail("无法注册快捷键：" + systemMessage(GetLastError()));
  const int id = nextHotkeyId_++;
  if (!RegisterHotKey(host_, id, combination->modifiers | hotkeyNoRepeat, combination->virtualKey))
    return fail("无法注册快捷键：" + systemMessage(GetLastError()));
  hotkeys_[combination->canonical] = {id, std::move(action)};
  return {};
}

bool Win32Shell::isShortcutRegistered(const std::string& accelerator) {
  auto combination = parseShortcut(accelerator);
  return combination && hotkeys_.contains(combination->canonical);
}

void Win32Shell::unregisterShortcut(const std::string& accelerator) {
  auto combination = parseShortcut(accelerator);
  if (!combination) return;
  auto it = hotkeys_.find(combination->canonical);
  if (it == hotkeys_.end()) return;
  UnregisterHotKey(host_, it->second.id);
  hotkeys_.erase(it);
}

// A fault of ours, not the user's: said where a debugger or a trace tool sees it.
void Win32Shell::checkUiThread(const char* what) {
  if (GetCurrentThreadId() == uiThread_) return;
  OutputDebugStringA((std::string("Scrollcap: ") + what + " was called off the UI thread\n").c_str());
}

std::string Win32Shell::downloadsFolder() { return win::downloadsFolder(); }
std::string Win32Shell::configDirectory() { return win::configDirectory(); }

}  // namespace scrollcap::win
