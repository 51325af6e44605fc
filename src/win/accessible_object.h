#pragma once
// Windows' accessibility interface (MSAA `IAccessible`) over the nodes of a toolkit window
// or the overlay: what screen readers, and UI Automation through its MSAA bridge, read.
// Every node is an object of its own; event child ids are negative and unique per window,
// positive child ids count a node's children from 1, as MSAA clients expect both.
#include <windows.h>
#include <oleacc.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/accessible.h"

namespace scrollcap::win {

// The window an object reads. Called with the link's lock held, on whatever thread the
// reader's call arrives (the window's own thread in a single-threaded apartment).
class accessibleSource {
 public:
  virtual ~accessibleSource() = default;
  // The current nodes; nodes[0] is the window.
  virtual const std::vector<ui::AccessibleNode>& accessibleNodes() = 0;
  // A node's rectangle in screen pixels.
  virtual RECT screenRect(const ui::AccessibleNode& node) = 0;
  // Whether the window has the keyboard focus (a node's focus counts only then).
  virtual bool hasFocus() = 0;
  // The default action, done soon after the call returns (the reader's call must not wait
  // for what it starts); false when there is none.
  virtual bool defaultAction(const ui::AccessibleNode& node) = 0;
  virtual bool takeFocus(const ui::AccessibleNode& node) = 0;
};

// What the objects of one window share with it. The window detaches on its way out; the
// objects that readers still hold then answer that they are gone.
class accessibleLink {
 public:
  accessibleLink(HWND hwnd, accessibleSource* source) : hwnd_(hwnd), source_(source) {}
  void detach() {
    std::lock_guard lock(mutex_);
    source_ = nullptr;
  }
  HWND hwnd() const { return hwnd_; }
  std::recursive_mutex& mutex() { return mutex_; }
  accessibleSource* source() const { return source_; }
  // The event child id of the node with `key` (negative, stable while the window lives).
  LONG childId(std::uint64_t key);
  // The key an event child id stands for, if it was handed out.
  bool keyOf(LONG childId, std::uint64_t& key) const;

 private:
  HWND hwnd_;
  accessibleSource* source_;
  std::recursive_mutex mutex_;
  std::unordered_map<std::uint64_t, LONG> ids_;
  std::unordered_map<LONG, std::uint64_t> keys_;
};

// What a screen reader hears of a window drawn as one piece (the overlay, a pin): its name,
// and a description that follows its state. Readers call in from their own threads.
class windowReader final : public accessibleSource {
 public:
  windowReader(std::string name, bool focusable);
  ~windowReader() override;
  void attach(HWND window) { link = std::make_shared<accessibleLink>(window, this); }
  // A new description is announced; the same again is not.
  void describe(const std::string& text);

  const std::vector<ui::AccessibleNode>& accessibleNodes() override { return nodes_; }
  RECT screenRect(const ui::AccessibleNode& node) override;
  bool hasFocus() override;
  bool defaultAction(const ui::AccessibleNode&) override { return false; }
  bool takeFocus(const ui::AccessibleNode&) override { return false; }

  std::shared_ptr<accessibleLink> link;

 private:
  std::vector<ui::AccessibleNode> nodes_ = std::vector<ui::AccessibleNode>(1);
};

// Whether `window` has the keyboard focus of its thread; callable from any thread.
bool windowHasFocus(HWND window);

// The object of the node with `key` (0: the window), with one reference for the caller.
IAccessible* newAccessibleObject(std::shared_ptr<accessibleLink> link, std::uint64_t key);

// The answer to WM_GETOBJECT for the client area; 0 for other object ids.
LRESULT answerGetObject(const std::shared_ptr<accessibleLink>& link, WPARAM wp, LPARAM lp);

// Raises a WinEvent for the node with `key` (0: the window's client object).
void announce(accessibleLink& link, DWORD event, std::uint64_t key);

// The WinEvents that tell readers how a window's nodes changed from one frame to the next:
// focus moved, names, values and states changed, controls came or went.
void announceChanges(accessibleLink& link, const std::vector<ui::AccessibleNode>& before,
                     const std::vector<ui::AccessibleNode>& after, bool focused);

}  // namespace scrollcap::win
