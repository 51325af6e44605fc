/*
 * Answers screen readers that ask about a window through Microsoft Active Accessibility, and tells
 * them when its content changes. answerGetObject hands out an object for the root; from there a
 * reader moves to parents, children and neighbours, each an object that holds the shared link and
 * a node key. A query about a node takes the link's lock, finds the node by key in the source's
 * current list, then reads it or passes an action to the source. In the other direction,
 * announceChanges compares two node lists and raises events whose child ids the link maps back to
 * keys.
 */
#include "win/accessible_object.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "win/handle.h"
#include "win/win_string.h"

namespace scrollcap::win {

// A key keeps the id it got first, so later events for a node carry the same number. The first key
// gets -1, the second -2: negative, because 0 is CHILDID_SELF and positive ids are child
// positions.
LONG accessibleLink::childId(std::uint64_t key) {
  std::lock_guard lock(mutex_);
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;
  const LONG id = -static_cast<LONG>(ids_.size() + 1);
  ids_.emplace(key, id);
  keys_.emplace(id, key);
  return id;
}

// Takes no lock itself: withChild calls it with the link's lock already held. An id that childId
// has not given out leaves `key` untouched.
bool accessibleLink::keyOf(LONG childId, std::uint64_t& key) const {
  auto it = keys_.find(childId);
  if (it == keys_.end()) return false;
  key = it->second;
  return true;
}

// Entry 0 of nodes_ must exist before this body runs; it is the node that stands for the window
// itself.
windowReader::windowReader(std::string name, bool focusable) {
  nodes_[0].name = std::move(name);
  nodes_[0].focusable = focusable;
}

// Objects given to readers share the link and can outlive this source, so the link is told before
// nodes_ is destroyed.
windowReader::~windowReader() {
  if (link) link->detach();
}

void windowReader::describe(const std::string& text) {
  if (!link) return;
  {
    // The lock covers only the comparison and the write. It is released before the event goes out,
    // because an in-process hook can run inside NotifyWinEvent and ask for the description at
    // once, which needs this lock.
    std::lock_guard lock(link->mutex());
    // An unchanged text returns here, so that readers do not hear it again.
    if (nodes_[0].description == text) return;
    nodes_[0].description = text;
  }
  announce(*link, EVENT_OBJECT_DESCRIPTIONCHANGE, 0);
}

// The node is ignored: whichever one is asked for, the answer is the whole window in screen
// coordinates.
RECT windowReader::screenRect(const ui::AccessibleNode&) {
  RECT r{};
  GetWindowRect(link->hwnd(), &r);
  return r;
}

bool windowReader::hasFocus() { return windowHasFocus(link->hwnd()); }

namespace {

using ui::AccessibleNode;
using ui::AccessibleRole;

LONG roleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::window: return ROLE_SYSTEM_CLIENT;
    case AccessibleRole::button: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::tabList: return ROLE_SYSTEM_PAGETABLIST;
    case AccessibleRole::tab: return ROLE_SYSTEM_PAGETAB;
    case AccessibleRole::group: return ROLE_SYSTEM_GROUPING;
    case AccessibleRole::radioButton: return ROLE_SYSTEM_RADIOBUTTON;
    case AccessibleRole::textField: return ROLE_SYSTEM_TEXT;
    case AccessibleRole::staticText: return ROLE_SYSTEM_STATICTEXT;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new role is not mapped.
  return ROLE_SYSTEM_CLIENT;
}

// The node's own focus counts only while the window has the keyboard: a checked, focusable radio
// button that is focused in an inactive window reports FOCUSABLE and CHECKED, but not FOCUSED.
LONG stateOf(const AccessibleNode& n, bool windowFocused, bool visible) {
  LONG s = 0;
  if (n.disabled) s |= STATE_SYSTEM_UNAVAILABLE;
  if (n.focusable) s |= STATE_SYSTEM_FOCUSABLE;
  if (n.focused && windowFocused) s |= STATE_SYSTEM_FOCUSED;
  if (n.checked) s |= STATE_SYSTEM_CHECKED;
  if (n.role == AccessibleRole::tab) s |= STATE_SYSTEM_SELECTABLE | (n.selected ? STATE_SYSTEM_SELECTED : 0);
  if (n.role == AccessibleRole::staticText) s |= STATE_SYSTEM_READONLY;
  if (n.offscreen) s |= STATE_SYSTEM_OFFSCREEN;
  if (!visible) s |= STATE_SYSTEM_INVISIBLE;
  return s;
}

// A text for the reader; an empty one is "none" (S_FALSE, no string).
HRESULT giveText(const std::string& text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  // The length is passed in UTF-16 units, so no terminator is searched for. The caller owns the
  // string and frees it with SysFreeString.
  const std::wstring w = winString(text);
  *out = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Holds a key rather than a node, because the node list can change between two calls; withSelf
// looks the node up again each time. The object therefore stays usable as long as its key is in
// the list.
class accessibleObject final : public IAccessible {
 public:
  accessibleObject(std::shared_ptr<accessibleLink> link, std::uint64_t key) : link_(std::move(link)), key_(key) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IAccessible derives from IDispatch and that from IUnknown in a single line, so one pointer
    // serves all three.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first because refs_ no longer exists after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: readers use the vtable.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return count ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  STDMETHODIMP get_accParent(IDispatch** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return withSelf([&](const Nodes& nodes, const AccessibleNode& self) -> HRESULT {
      if (self.parent < 0) {
        // The window's client area belongs to the window object the system makes.
        return AccessibleObjectFromWindow(link_->hwnd(), static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                          reinterpret_cast<void**>(out));
      }
      *out = objectFor(nodes[static_cast<std::size_t>(self.parent)]);
      return S_OK;
    });
  }
  STDMETHODIMP get_accChildCount(long* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return withSelf([&](const Nodes&, const AccessibleNode& self) {
      *count = static_cast<long>(self.children.size());
      return S_OK;
    });
  }
  STDMETHODIMP get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return withChild(child, [&](const Nodes&, const AccessibleNode& self, const AccessibleNode& n) -> HRESULT {
      // Child id 0 resolves to this object itself, which is not one of its children.
      if (&n == &self) return E_INVALIDARG;
      *out = objectFor(n);
      return S_OK;
    });
  }
  // A null `out` needs no check here: giveText rejects it.
  STDMETHODIMP get_accName(VARIANT child, BSTR* out) override {
    return withChild(
        child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) { return giveText(n.name, out); });
  }
  STDMETHODIMP get_accValue(VARIANT child, BSTR* out) override {
    return withChild(child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) {
      // Three cases go to giveText: a role other than a text field, a value with text in it, and a
      // null `out`, which it turns into E_INVALIDARG.
      if (n.role != AccessibleRole::textField || !n.value.empty() || !out) return giveText(n.value, out);
      // An empty field has the empty value, not none.
      *out = SysAllocString(L"");
      return *out ? S_OK : E_OUTOFMEMORY;
    });
  }
  STDMETHODIMP get_accDescription(VARIANT child, BSTR* out) override {
    return withChild(child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) {
      return giveText(n.description, out);
    });
  }
  STDMETHODIMP get_accRole(VARIANT child, VARIANT* out) override {
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    // `out` is filled only once the node is found; on failure it stays VT_EMPTY.
    return withChild(child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) {
      out->vt = VT_I4;
      out->lVal = roleOf(n.role);
      return S_OK;
    });
  }
  STDMETHODIMP get_accState(VARIANT child, VARIANT* out) override {
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    return withChild(child, [&](const Nodes& nodes, const AccessibleNode&, const AccessibleNode& n) {
      // Not null here: withSelf has checked the source and still holds the lock.
      accessibleSource& source = *link_->source();
      const bool focused = source.hasFocus();
      const bool visible = IsWindowVisible(link_->hwnd()) != FALSE;
      LONG state = stateOf(n, focused, visible);
      // The window itself is focused when none of its controls is.
      if (n.parent < 0) {
        // The root reports FOCUSABLE whatever its own flag says.
        state |= STATE_SYSTEM_FOCUSABLE;
        if (focused && std::none_of(nodes.begin(), nodes.end(), [](auto& x) { return x.focused; }))
          state |= STATE_SYSTEM_FOCUSED;
      }
      out->vt = VT_I4;
      out->lVal = state;
      return S_OK;
    });
  }
  // Answers "none" without looking up the node, so it does so even after the window is gone.
  STDMETHODIMP get_accHelp(VARIANT, BSTR* out) override { return giveText({}, out); }
  STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = -1;
    return S_FALSE;
  }
  STDMETHODIMP get_accKeyboardShortcut(VARIANT, BSTR* out) override { return giveText({}, out); }
  STDMETHODIMP get_accFocus(VARIANT* out) override {
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    return withSelf([&](const Nodes& nodes, const AccessibleNode& self) {
      if (!link_->source()->hasFocus()) return S_FALSE;
      const auto f = std::find_if(nodes.begin(), nodes.end(), [](auto& n) { return n.focused; });
      // With no focused node inside this subtree, the root answers for itself, since the window
      // does have the keyboard; any other node says S_FALSE.
      if (f == nodes.end() || !within(nodes, *f, self)) {
        if (self.parent >= 0) return S_FALSE;
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
        return S_OK;
      }
      if (&*f == &self) {
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
        return S_OK;
      }
      out->vt = VT_DISPATCH;
      out->pdispVal = objectFor(*f);
      return S_OK;
    });
  }
  STDMETHODIMP get_accSelection(VARIANT* out) override {
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    return withSelf([&](const Nodes& nodes, const AccessibleNode& self) {
      // Looks at direct children only and returns the first one picked, so a group or tab list
      // answers while their parent does not.
      for (int c : self.children) {
        const AccessibleNode& n = nodes[static_cast<std::size_t>(c)];
        if (n.selected || n.checked) {
          out->vt = VT_DISPATCH;
          out->pdispVal = objectFor(n);
          return S_OK;
        }
      }
      return S_FALSE;
    });
  }
  STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* out) override {
    return withChild(child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) {
      return giveText(n.defaultAction, out);
    });
  }
  STDMETHODIMP accSelect(long flags, VARIANT child) override {
    return withChild(child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) -> HRESULT {
      // The flags must match exactly: SELFLAG_TAKEFOCUS (1) combined with SELFLAG_TAKESELECTION
      // (2) makes 3 and is refused.
      if (flags != SELFLAG_TAKEFOCUS) return E_NOTIMPL;  // nothing here is multi-selectable
      return link_->source()->takeFocus(n) ? S_OK : S_FALSE;
    });
  }
  STDMETHODIMP accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_INVALIDARG;
    *left = *top = *width = *height = 0;
    return withChild(child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) {
      const RECT r = link_->source()->screenRect(n);
      *left = r.left;
      *top = r.top;
      *width = r.right - r.left;
      *height = r.bottom - r.top;
      return S_OK;
    });
  }
  STDMETHODIMP accNavigate(long direction, VARIANT start, VARIANT* out) override {
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    return withChild(start, [&](const Nodes& nodes, const AccessibleNode&, const AccessibleNode& n) -> HRESULT {
      const AccessibleNode* to = nullptr;
      auto at = [&](int i) { return &nodes[static_cast<std::size_t>(i)]; };
      if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
        if (!n.children.empty()) to = at(direction == NAVDIR_FIRSTCHILD ? n.children.front() : n.children.back());
      } else if (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS) {
        if (n.parent < 0) return S_FALSE;
        const std::vector<int>& siblings = nodes[static_cast<std::size_t>(n.parent)].children;
        // Comparing addresses is enough, as `n` is itself an element of `nodes`.
        const auto me = std::find_if(siblings.begin(), siblings.end(), [&](int i) { return at(i) == &n; });
        // With siblings 4, 7, 9, next from 7 gives 9; next from 9 leaves `to` null and ends in
        // S_FALSE.
        if (direction == NAVDIR_NEXT && me + 1 < siblings.end()) to = at(*(me + 1));
        if (direction == NAVDIR_PREVIOUS && me > siblings.begin()) to = at(*(me - 1));
      } else {
        return E_NOTIMPL;  // spatial directions: readers walk the tree instead
      }
      if (!to) return S_FALSE;
      out->vt = VT_DISPATCH;
      out->pdispVal = objectFor(*to);
      return S_OK;
    });
  }
  STDMETHODIMP accHitTest(long x, long y, VARIANT* out) override {
    if (!out) return E_INVALIDARG;
    VariantInit(out);
    return withSelf([&](const Nodes& nodes, const AccessibleNode& self) {
      accessibleSource& source = *link_->source();
      auto inside = [&](const AccessibleNode& n) {
        const RECT r = source.screenRect(n);
        // Right and bottom are exclusive: with left 10 and right 20, x = 19 is inside and x = 20
        // belongs to the neighbour.
        return !n.offscreen && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      };
      if (!inside(self)) return S_FALSE;
      const AccessibleNode* deepest = &self;
      // Goes down one level per round until no child contains the point. A child is tried only if
      // its parent was hit, and an offscreen node hides its whole subtree.
      for (bool deeper = true; deeper;) {
        deeper = false;
        for (int c : deepest->children)
          if (inside(nodes[static_cast<std::size_t>(c)])) {
            deepest = &nodes[static_cast<std::size_t>(c)];
            deeper = true;
            // Starts again with the found node's own children; carrying on would let a later,
            // overlapping sibling replace it.
            break;
          }
      }
      if (deepest == &self) {
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
      } else {
        out->vt = VT_DISPATCH;
        out->pdispVal = objectFor(*deepest);
      }
      return S_OK;
    });
  }
  STDMETHODIMP accDoDefaultAction(VARIANT child) override {
    return withChild(child, [&](const Nodes&, const AccessibleNode&, const AccessibleNode& n) -> HRESULT {
      // A node without a named action offers none, so the source is not asked.
      if (n.defaultAction.empty()) return DISP_E_MEMBERNOTFOUND;
      return link_->source()->defaultAction(n) ? S_OK : DISP_E_MEMBERNOTFOUND;
    });
  }
  STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  using Nodes = std::vector<AccessibleNode>;

  // The caller receives the one reference the new object starts with and has to release it.
  IDispatch* objectFor(const AccessibleNode& n) { return newAccessibleObject(link_, n.key); }

  // A node counts as within itself. The walk follows parent indexes and relies on each chain
  // ending in a negative one.
  static bool within(const Nodes& nodes, const AccessibleNode& n, const AccessibleNode& ancestor) {
    for (const AccessibleNode* p = &n;; p = &nodes[static_cast<std::size_t>(p->parent)]) {
      if (p == &ancestor) return true;
      if (p->parent < 0) return false;
    }
  }

  // Runs `f` with this object's node, under the window's lock; a node or window that is
  // gone is reported as such.
  template <class F>
  HRESULT withSelf(F&& f) {
    // Held until `f` returns. The nodes passed to `f` are references into the source's list, so
    // `f` must not keep them.
    std::lock_guard lock(link_->mutex());
    accessibleSource* source = link_->source();
    if (!source || !IsWindow(link_->hwnd())) return RPC_E_DISCONNECTED;
    const Nodes& nodes = source->accessibleNodes();
    const auto self = std::find_if(nodes.begin(), nodes.end(), [&](auto& n) { return n.key == key_; });
    if (self == nodes.end()) return RPC_E_DISCONNECTED;
    return f(nodes, *self);
  }

  // The same for the node a VARIANT child id names: this one, its n-th child, or (negative)
  // any node of the window by its event id.
  template <class F>
  HRESULT withChild(const VARIANT& child, F&& f) {
    if (child.vt != VT_I4) return E_INVALIDARG;
    return withSelf([&](const Nodes& nodes, const AccessibleNode& self) -> HRESULT {
      const LONG id = child.lVal;
      // Passes the same node twice, which is how get_accChild recognises a request for the object
      // itself.
      if (id == CHILDID_SELF) return f(nodes, self, self);
      if (id > 0) {
        if (static_cast<std::size_t>(id) > self.children.size()) return E_INVALIDARG;
        // Child ids count from 1: with children 4, 7, 9, id 2 gives node 7, and id 4 was rejected
        // above.
        return f(nodes, self, nodes[static_cast<std::size_t>(self.children[static_cast<std::size_t>(id - 1)])]);
      }
      std::uint64_t key = 0;
      if (!link_->keyOf(id, key)) return E_INVALIDARG;
      // An id outlives its node, so a known key may have no node left; that is a bad argument,
      // while a missing node of this object means disconnected.
      const auto n = std::find_if(nodes.begin(), nodes.end(), [&](auto& x) { return x.key == key; });
      if (n == nodes.end()) return E_INVALIDARG;
      return f(nodes, self, *n);
    });
  }

  // Starts at 1: whoever creates the object already owns a reference.
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<accessibleLink> link_;
  std::uint64_t key_;
};

}  // namespace

// Asks the thread that owns the window, because GetFocus would see only the calling thread's own
// queue.
bool windowHasFocus(HWND window) {
  // The first field is the structure's size, which must be set or the call fails; the rest start
  // at zero.
  GUITHREADINFO info{sizeof info};
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus == window;
}

IAccessible* newAccessibleObject(std::shared_ptr<accessibleLink> link, std::uint64_t key) {
  return new accessibleObject(std::move(link), key);
}

LRESULT answerGetObject(const std::shared_ptr<accessibleLink>& link, WPARAM wp, LPARAM lp) {
  // The cast drops the upper half of a 64-bit LPARAM, so 0xFFFFFFFC compares equal to OBJID_CLIENT
  // (-4) whether or not it was sign-extended.
  if (static_cast<LONG>(lp) != OBJID_CLIENT) return 0;
  com_ptr<IAccessible> root;
  // Attach takes over the reference the object was created with. Key 0 has to be the root node's
  // key.
  root.Attach(newAccessibleObject(link, 0));
  const LRESULT r = LresultFromObject(IID_IAccessible, wp, root.Get());
  // A negative result is a failure code; 0 tells the system that the window has no object of its
  // own.
  return r < 0 ? 0 : r;
}

// Key 0 means the window itself. For another key the reader gets a negative id and passes it to
// get_accChild on the root, where withChild turns it back into the node. childId takes the link's
// lock.
void announce(accessibleLink& link, DWORD event, std::uint64_t key) {
  NotifyWinEvent(event, link.hwnd(), OBJID_CLIENT, key == 0 ? CHILDID_SELF : link.childId(key));
}

void announceChanges(accessibleLink& link, const std::vector<ui::AccessibleNode>& before,
                     const std::vector<ui::AccessibleNode>& after, bool focused) {
  std::unordered_map<std::uint64_t, const AccessibleNode*> old;
  for (const AccessibleNode& n : before) old.emplace(n.key, &n);
  // Catches removals: going from keys 1, 2, 3 to 1, 2 brings no new key, but the sizes differ. A
  // replacement of equal size is caught below by its unknown key.
  bool reordered = before.size() != after.size();
  // 0 stands for no focused node, so losing the focus altogether raises no focus event.
  std::uint64_t focusBefore = 0, focusAfter = 0;
  for (const AccessibleNode& n : before)
    if (n.focused) focusBefore = n.key;
  for (const AccessibleNode& n : after) {
    if (n.focused) focusAfter = n.key;
    auto it = old.find(n.key);
    if (it == old.end()) {
      reordered = true;
      // A new node has no earlier state to compare; the reorder event covers it.
      continue;
    }
    const AccessibleNode& o = *it->second;
    if (n.name != o.name) announce(link, EVENT_OBJECT_NAMECHANGE, n.key);
    if (n.value != o.value) announce(link, EVENT_OBJECT_VALUECHANGE, n.key);
    if (n.description != o.description) announce(link, EVENT_OBJECT_DESCRIPTIONCHANGE, n.key);
    if (n.disabled != o.disabled || n.checked != o.checked || n.selected != o.selected)
      announce(link, EVENT_OBJECT_STATECHANGE, n.key);
    // Only the node that gains the pick raises this: moving from tab A to tab B gives a state
    // change for both and a selection event for B.
    if ((n.checked && !o.checked) || (n.selected && !o.selected)) announce(link, EVENT_OBJECT_SELECTION, n.key);
  }
  // One event on the window for however many nodes came or went.
  if (reordered) announce(link, EVENT_OBJECT_REORDER, 0);
  // Last, so that a reader announcing the focus reads the state it already heard change.
  if (focused && focusAfter && focusAfter != focusBefore) announce(link, EVENT_OBJECT_FOCUS, focusAfter);
}

}  // namespace scrollcap::win
