/*
 * Stands in for a desktop shell in tests by recording calls, returning answers the test sets
 * beforehand, and storing the application's handlers so the test can fire them. The shell hands
 * one thread guard to the windows and tray it creates, so a single flag turns on thread checking
 * for them all. Until then, background tasks sit in a list that the test runs by hand. Afterwards
 * each task gets its own thread, and work it dispatches waits in a queue that the test's thread
 * must pump, or the task stays blocked. Handlers have to be installed before the matching event is
 * fired, since an event without one mostly does nothing.
 */
#pragma once
// A scripted application shell: records what the application asks of it and lets a
// test fire the events a user or the system would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shell.h"
#include "core/shortcuts/shortcut.h"

namespace scrollcap::app::testing {

// Which thread may do what, once a shell runs its tasks on threads of their own: what the
// UI thread alone may do fails the test when done on another, and the screen's blocking
// work fails it when done on the UI thread.
struct threadGuard {
  // While this is false both checks pass on any thread, so single-threaded tests need no setup. It
  // is atomic because task threads read it during their own checks.
  std::atomic<bool> on{false};
  // Taken when the guard is constructed, so the guard must be made on the thread that will play
  // the UI thread.
  const std::thread::id ui = std::this_thread::get_id();

  bool onUi() const { return std::this_thread::get_id() == ui; }
  void uiOnly(const char* what) const {
    if (on && !onUi()) ADD_FAILURE() << what << " was called off the UI thread";
  }
  void notOnUi(const char* what) const {
    if (on && onUi()) ADD_FAILURE() << what << " blocked the UI thread";
  }
};

// A window without a screen: it keeps its state in plain fields and a log of calls in order. Built
// without a guard it gets one of its own that is switched off, so its thread checks pass.
class FakeWindow final : public Window {
 public:
  explicit FakeWindow(WindowOptions o, std::shared_ptr<const threadGuard> g = std::make_shared<threadGuard>())
      : options(std::move(o)), guard(std::move(g)) {
    // Starts at the origin with the requested size; only setPosition moves it later.
    size = {0, 0, options.width, options.height};
  }

  void show() override {
    guard->uiOnly("Window::show");
    visible = true;
    log.push_back("show");
  }
  void hide() override {
    guard->uiOnly("Window::hide");
    // The handler runs only on a change from visible to hidden, while the log gets an entry either
    // way. Since visible is cleared first, a handler that calls hide again does not set itself off
    // a second time.
    const bool was = visible;
    visible = false;
    log.push_back("hide");
    if (was && hideHandler) hideHandler();
  }
  void focus() override { log.push_back("focus"); }
  void center() override { log.push_back("center"); }
  bool isVisible() const override { return visible; }
  Bounds bounds() const override { return size; }
  void setPosition(int x, int y) override {
    size.x = x, size.y = y;
    log.push_back("move");
  }
  // Copies the bytes, because a span does not own them and the caller's buffer may be gone when
  // the test looks.
  void setIcon(std::span<const std::uint8_t> png) override { icon.assign(png.begin(), png.end()); }
  void redraw() override {
    guard->uiOnly("Window::redraw");
    ++redraws;
  }
  void onClose(std::function<bool()> h) override { closeHandler = std::move(h); }
  void onBlur(std::function<void()> h) override { blurHandler = std::move(h); }
  void onHide(std::function<void()> h) override { hideHandler = std::move(h); }

  // What the user does: returns true when the window actually closed.
  bool userCloses() {
    // A close handler that returns true keeps the window open, and with no handler the close goes
    // through. A handler that hides the window and returns true therefore leaves visible false,
    // yet userCloses reports false. Closing this way does not itself call the hide handler.
    const bool prevented = closeHandler && closeHandler();
    if (!prevented) visible = false;
    return !prevented;
  }
  void loseFocus() {
    if (blurHandler) blurHandler();
  }

  WindowOptions options;
  std::shared_ptr<const threadGuard> guard;
  Bounds size;
  bool visible = false;
  int redraws = 0;
  std::vector<std::uint8_t> icon;
  std::vector<std::string> log;
  std::function<bool()> closeHandler;
  std::function<void()> blurHandler, hideHandler;
};

// A tray icon that keeps what it was given and lets the test choose a menu item in advance through
// choose.
class FakeTray final : public TrayIcon {
 public:
  explicit FakeTray(std::shared_ptr<const threadGuard> g = std::make_shared<threadGuard>()) : guard(std::move(g)) {}
  void setImage(std::span<const std::uint8_t> png) override {
    guard->uiOnly("TrayIcon::setImage");
    image.assign(png.begin(), png.end());
  }
  void setTooltip(const std::string& t) override {
    guard->uiOnly("TrayIcon::setTooltip");
    tooltip = t;
  }
  void onClick(std::function<void()> h) override { clickHandler = std::move(h); }
  void onRightClick(std::function<void()> h) override { rightClickHandler = std::move(h); }
  // No menu and an empty menu differ: popUpMenu fails the test for the first, and records an empty
  // list for the second.
  void setMenu(std::optional<std::vector<MenuItem>> m) override { menu = std::move(m); }
  void popUpMenu() override {
    // A fatal assertion returns from this function at once, so the dereferences below are reached
    // only with a menu present.
    ASSERT_TRUE(menu.has_value()) << "menu popped up without items";
    shownMenus.push_back(*menu);
    // With three items, choose values 0 to 2 pick one; -1 or 3 only shows the menu. The value is
    // not reset afterwards, so it also applies to later pop-ups until the test changes it.
    if (choose >= 0 && choose < static_cast<int>(menu->size())) {
      // The action is copied out before it runs, because it may call setMenu and so destroy the
      // item that holds it.
      auto action = (*menu)[static_cast<std::size_t>(choose)].action;
      if (action) action();
    }
  }
  Bounds bounds() const override { return rect; }
  void destroy() override { destroyed = true; }

  std::shared_ptr<const threadGuard> guard;
  std::vector<std::uint8_t> image;
  std::string tooltip;
  Bounds rect;
  std::optional<std::vector<MenuItem>> menu;
  std::vector<std::vector<MenuItem>> shownMenus;
  int choose = -1;  // the item the user picks in the next pop-up, -1 for none
  bool destroyed = false;
  std::function<void()> clickHandler, rightClickHandler;
};

// Has two modes. Unthreaded, dispatch runs its work inline and runTask only stores the task for
// runTasks. Threaded, the test must call pumpUntil or joinTasks on the thread that built the
// shell, so that dispatched work gets served there.
class FakeShell final : public Shell {
 public:
  // Joins before any member is destroyed: task threads still use the queue, the condition variable
  // and the counter, and destroying a joinable std::thread would end the program.
  ~FakeShell() override { joinTasks(); }
  void setName(const std::string& n) override { name = n; }
  bool requestSingleInstanceLock() override { return !otherInstanceRunning; }
  void onSecondInstance(std::function<void(std::vector<std::string>, std::string)> h) override {
    secondInstance = std::move(h);
  }
  void onReady(std::function<void()> h) override { readyHandler = std::move(h); }
  void onBeforeQuit(std::function<void(QuitEvent&)> h) override { beforeQuitHandler = std::move(h); }
  void onWillQuit(std::function<void()> h) override { willQuitHandler = std::move(h); }
  // There is no event loop here: the ready handler runs, then duringRun, and the call returns.
  // Whatever should happen while the application is running belongs in duringRun.
  Status run() override {
    ++runs;
    if (runFails) return fail("无法启动事件循环");
    if (readyHandler) readyHandler();
    if (duringRun) duringRun();
    return {};
  }
  // Only counts the request. The quit handlers run when the test calls fireQuit.
  void quit() override { ++quitRequests; }

  Result<std::shared_ptr<Window>> createWindow(const WindowOptions& o) override {
    if (windowFails) return fail("无法创建窗口：拒绝访问。");
    // The window shares the shell's guard, so turning threads on later also covers windows that
    // already exist. The shell keeps a reference too, which lets a test inspect a window after the
    // application has dropped it.
    auto w = std::make_shared<FakeWindow>(o, guard);
    windows.push_back(w);
    return std::shared_ptr<Window>(w);
  }
  Result<std::shared_ptr<TrayIcon>> createTray(const std::string& id, std::span<const std::uint8_t> png,
                                               const std::string& tooltip) override {
    // The id is stored before the failure check, so a test can see that a tray was asked for even
    // when none is made.
    trayId = id;
    if (trayFails) return fail("no tray");
    tray = std::make_shared<FakeTray>(guard);
    tray->image.assign(png.begin(), png.end());
    tray->tooltip = tooltip;
    tray->rect = trayRect;
    return tray;
  }
  Point cursorPosition() override { return cursor; }
  Bounds workAreaNearest(Point p) override {
    nearestAsked.push_back(p);
    return workArea;
  }
  void dispatch(std::function<void()> task) override {
    // Work runs inline when already on the UI thread. Queuing it there would block the very thread
    // that has to serve the queue.
    if (!threaded() || guard->onUi()) return task();
    // As the real shell does: the UI thread runs it, and the caller waits.
    std::promise<void> done;
    auto ran = done.get_future();
    {
      std::lock_guard lock(queueMutex_);
      // Capturing by reference works because this call does not return until the queued work has
      // signalled done, so task and done outlive their use on the UI thread.
      queue_.push_back([&] {
        task();
        done.set_value();
      });
    }
    queued_.notify_all();
    ran.wait();
  }
  void runTask(taskKind kind, std::function<void()> task) override {
    guard->uiOnly("Shell::runTask");
    taskKinds.push_back(kind);
    // The task does not run yet; runTasks starts it when the test decides.
    if (!threaded()) return tasks.push_back(std::move(task));
    // Counted before the thread exists, so joinTasks cannot see zero between the start of the
    // thread and the start of its task.
    ++running_;
    threads_.emplace_back([this, task = std::move(task)] {
      task();
      // Comes after the task returns. Since dispatch blocks its caller, whatever the task
      // dispatched has already run by the time the count drops.
      --running_;
      queued_.notify_all();
    });
  }
  Status writeClipboardImage(const capturedPicture& picture) override {
    // A failed write leaves the earlier clipboard content in place.
    if (clipboardFails) return fail("无法写入剪贴板");
    clipboard = picture.image;
    clipboardPng = picture.png;
    clipboardPlace = picture.place;
    clipboardDpi = picture.dpi;
    return {};
  }
  Result<std::optional<RgbaImage>> readClipboardImage() override {
    guard->notOnUi("Shell::readClipboardImage");
    if (clipboardReadFails) return fail("剪贴板正被其他程序占用");
    // An empty clipboard is a success holding no image, distinct from the failure above.
    if (!clipboard) return std::optional<RgbaImage>();
    return std::optional<RgbaImage>(clipboard->clone());
  }
  Status pinPicture(const capturedPicture& picture) override {
    guard->uiOnly("Shell::pinPicture");
    if (pinFails) return fail("图片太大，无法贴图");
    // Numbers start at 1 and are not reused, as pinsMade survives closeAllPins. After pins 1 and 2
    // are closed the next is 3, so a replacePin for 1 fails instead of hitting a newer pin. A
    // failed pin uses up no number.
    pins.push_back({++pinsMade, picture});
    return {};
  }
  Status replacePin(int pin, const capturedPicture& picture) override {
    guard->uiOnly("Shell::replacePin");
    for (auto& p : pins)
      if (p.number == pin) {
        p.picture = picture;
        return {};
      }
    return fail("贴图已关闭");
  }
  void closeAllPins() override {
    guard->uiOnly("Shell::closeAllPins");
    pins.clear();
  }
  std::size_t pinCount() override { return pins.size(); }
  void onPinRequest(std::function<void(pinRequest)> handler) override { pinHandler = std::move(handler); }
  // A pin's menu or keys ask the program: on the UI thread, as the real pins do.
  void askFromPin(pinAction action, std::size_t index) {
    // The index is a position in pins, not a pin number, and at throws when it is out of range.
    // The pin handler must be set, since calling an empty std::function throws.
    const pinned& p = pins.at(index);
    pinHandler({action, p.number, p.picture, Rect::fromSize(100, 100, p.picture.image.width(), p.picture.image.height())});
  }
  Status showNotification(const Notification& n) override {
    guard->uiOnly("Shell::showNotification");
    // Recorded before the failure check, so blocked notifications are listed as well.
    notifications.push_back(n);
    if (notificationsFail) return fail("通知被阻止");
    return {};
  }
  Result<std::optional<std::string>> pickFolder(Window* owner, const std::string& title,
                                                const std::string& start) override {
    folderDialogs.push_back({owner, title, start});
    return folderAnswer;
  }
  Status revealFile(const std::string& path) override {
    revealed.push_back(path);
    return {};
  }
  Status openPath(const std::string& path) override {
    opened.push_back(path);
    if (openFails) return fail("无法打开");
    return {};
  }
  Status registerShortcut(const std::string& accelerator, std::function<void()> action) override {
    guard->uiOnly("Shell::registerShortcut");
    // Keeps the spelling the caller used, including attempts that fail below.
    registerCalls.push_back(accelerator);
    auto h = parseShortcut(accelerator);
    if (!h) return failed(h);
    // Compared by canonical form, so two spellings of one combination collide. The existing action
    // stays bound when a second registration is refused.
    if (shortcuts.contains(h->canonical)) return fail("already registered");
    if (heldElsewhere.contains(h->canonical)) return fail("held by another program");
    shortcuts[h->canonical] = std::move(action);
    return {};
  }
  bool isShortcutRegistered(const std::string& accelerator) override {
    auto h = parseShortcut(accelerator);
    return h && shortcuts.contains(h->canonical);
  }
  void unregisterShortcut(const std::string& accelerator) override {
    unregisterCalls.push_back(accelerator);
    // Text that does not parse, or a combination that is not bound, is recorded and otherwise
    // ignored.
    if (auto h = parseShortcut(accelerator)) shortcuts.erase(h->canonical);
  }
  // The user presses a combination; false when nothing of ours is bound to it.
  bool pressShortcut(const std::string& accelerator) {
    auto h = parseShortcut(accelerator);
    if (!h || !shortcuts.contains(h->canonical)) return false;
    shortcuts[h->canonical]();
    return true;
  }
  // The canonical forms registered now, sorted.
  std::vector<std::string> registered() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : shortcuts) out.push_back(k);
    return out;
  }
  void checkUiThread(const char* what) override { guard->uiOnly(what); }
  std::string downloadsFolder() override { return downloads; }
  std::string configDirectory() override { return configDir; }

  // Fires a quit as the shell would: before-quit, then will-quit unless prevented.
  bool fireQuit() {
    QuitEvent e;
    if (beforeQuitHandler) beforeQuitHandler(e);
    if (e.prevented) return false;
    if (willQuitHandler) willQuitHandler();
    return true;
  }

  FakeWindow& window(std::size_t i) { return *windows.at(i); }

  // Capture runs started so far.
  std::size_t captureRuns() const {
    // Counts when runTask is called, so in unthreaded mode it includes captures still waiting in
    // tasks.
    return static_cast<std::size_t>(std::count(taskKinds.begin(), taskKinds.end(), taskKind::capture));
  }

  // Tasks on threads of their own from now on, with the UI thread's work checked.
  void runTasksOnThreads() { guard->on = true; }
  bool threaded() const { return guard->on; }
  // As the UI thread's message loop: runs what the tasks dispatch until `done` holds, or
  // false when it does not within the deadline.
  template <class Pred>
  bool pumpUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::deque<std::function<void()>> work;
      {
        std::unique_lock lock(queueMutex_);
        // The predicate runs with the queue lock held, so it must not pump the queue itself. The
        // wait is capped at 10 ms because done may become true without any work being queued, and
        // the loop then has to look again.
        if (queue_.empty() && !done())
          queued_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !queue_.empty(); });
        // Takes the whole batch so that it runs with the lock released; other threads can go on
        // queuing, and a queued piece of work may itself start tasks.
        work.swap(queue_);
      }
      for (auto& w : work) w();
      if (done()) return true;
      // Checked only after a round of work, so even a zero limit serves the queue once, and a long
      // piece of work can run past the limit.
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
  }
  // Lets every task run to its end, serving what they dispatch meanwhile.
  void joinTasks() {
    // Tasks stored before threads were turned on are not counted here; those still need runTasks.
    if (!pumpUntil([&] { return running_ == 0; })) ADD_FAILURE() << "a task did not end";
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  // Runs the background tasks started so far, and those they start, in order.
  void runTasks() {
    while (!tasks.empty()) {
      // Moved out and erased before it runs, because the task may add to the vector and so
      // invalidate references into it.
      auto task = std::move(tasks.front());
      tasks.erase(tasks.begin());
      task();
    }
  }

  // Set up by tests.
  struct folderDialog {
    Window* owner;
    std::string title, start;
  };
  std::vector<folderDialog> folderDialogs;
  Result<std::optional<std::string>> folderAnswer = std::optional<std::string>();  // cancelled
  bool otherInstanceRunning = false;
  bool runFails = false;
  bool trayFails = false;
  bool windowFails = false;
  Bounds trayRect{};
  Point cursor{};
  Bounds workArea{0, 0, 1920, 1040};
  std::string downloads = "/home/u/Downloads";
  std::string configDir;
  std::function<void()> duringRun;
  bool clipboardFails = false;
  bool clipboardReadFails = false;
  bool pinFails = false;
  bool notificationsFail = false;
  bool openFails = false;
  std::set<std::string> heldElsewhere;  // canonical forms other programs hold

  // Observed.
  std::string name, trayId;
  int runs = 0, quitRequests = 0;
  std::vector<std::shared_ptr<FakeWindow>> windows;
  std::shared_ptr<FakeTray> tray;
  std::vector<Point> nearestAsked;
  std::vector<std::function<void()>> tasks;
  std::vector<taskKind> taskKinds;  // of every task started
  std::optional<RgbaImage> clipboard;
  std::shared_ptr<const pngParts> clipboardPng;
  Rect clipboardPlace{};  // where the picture on the clipboard was taken
  int clipboardDpi = 0;
  std::vector<Notification> notifications;
  struct pinned {
    int number;
    capturedPicture picture;
  };
  std::vector<pinned> pins;
  int pinsMade = 0;
  std::function<void(pinRequest)> pinHandler;
  std::vector<std::string> revealed, opened;
  std::map<std::string, std::function<void()>> shortcuts;  // by canonical form
  std::vector<std::string> registerCalls, unregisterCalls;
  std::function<void(std::vector<std::string>, std::string)> secondInstance;
  std::function<void()> readyHandler, willQuitHandler;
  std::function<void(QuitEvent&)> beforeQuitHandler;
  // Made together with the shell, so the thread that constructs the shell counts as the UI thread.
  // The pointer is const so that everything holding the guard keeps sharing the same flag.
  const std::shared_ptr<threadGuard> guard = std::make_shared<threadGuard>();

 private:
  std::mutex queueMutex_;
  // Signalled when work is queued and when a task ends, the two events a pumping thread waits for.
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
  std::atomic<int> running_{0};
  std::vector<std::thread> threads_;
};

}  // namespace scrollcap::app::testing
