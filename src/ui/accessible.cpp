/*
 * Flattens a laid-out element tree into one vector whose nodes refer to each other by index.
 * accessibleNodes puts the window at index 0, then the builder walks the children depth first,
 * carrying down the index of the nearest ancestor that has a node and the part of the window still
 * in view. An element is described from its kind and style, appended, and entered in its parent's
 * list, so a parent's index is lower than its children's.
 */
#include "ui/accessible.h"

#include <algorithm>

namespace scrollcap::ui {
namespace {

// The action names are the system's own words for them in a Chinese Windows.
constexpr const char* pressAction = "按下";
constexpr const char* checkAction = "选中";
constexpr const char* switchAction = "切换";

// Rectangles that only touch share no area and do not overlap, so an element flush against the
// outside of the view counts as offscreen.
bool overlaps(const RectF& a, const RectF& b) {
  const RectF common = a.intersect(b);
  return common.width > 0 && common.height > 0;
}

// Where a reader finds an element: the part a scroll area shows of it, or, scrolled out of
// view, where it is.
RectF shownPart(const RectF& r, const RectF& view) { return overlaps(r, view) ? r.intersect(view) : r; }

class builder {
 public:
  explicit builder(std::vector<AccessibleNode>& nodes) : nodes_(nodes) {}

  // A scroll area adds no node: it narrows the view, nested areas narrowing it further, and its
  // children go to `parent`. An element for which `node` returns -1 is passed over the same way,
  // but with the view unchanged.
  void visit(const Element& e, int parent, const RectF& view) {
    if (e.kind == Kind::scroll) {
      const RectF inner = view.intersect(e.rect);
      for (const Element& c : e.children) visit(c, parent, inner);
      return;
    }
    const int self = node(e, parent, view);
    if (e.kind == Kind::segmented) {
      for (std::size_t i = 0; i < e.options.size(); ++i) option(e, static_cast<int>(i), self, view);
      return;
    }
    for (const Element& c : e.children) visit(c, self >= 0 ? self : parent, view);
  }

 private:
  // The parent must already be in the vector. It is reached by index because push_back may move
  // the nodes and would invalidate a kept reference.
  int add(AccessibleNode n, int parent) {
    n.parent = parent;
    const int index = static_cast<int>(nodes_.size());
    nodes_[parent].children.push_back(index);
    nodes_.push_back(std::move(n));
    return index;
  }

  // The element's own node, or -1 when it is only layout.
  int node(const Element& e, int parent, const RectF& view) {
    AccessibleNode n;
    n.key = e.id;
    n.element = e.id;
    n.rect = shownPart(e.rect, view);
    n.disabled = e.style.disabled;
    n.offscreen = !overlaps(e.rect, view);
    n.description = e.style.tooltip;
    n.name = e.style.accessibleName;
    switch (e.kind) {
      case Kind::button:
        n.role = e.style.role == Role::tab ? AccessibleRole::tab : AccessibleRole::button;
        if (n.name.empty()) n.name = e.text;
        n.selected = n.role == AccessibleRole::tab && e.style.selected;
        n.focusable = !n.disabled;
        n.focused = e.focused;
        n.defaultAction = n.disabled ? "" : n.role == AccessibleRole::tab ? switchAction : pressAction;
        break;
      case Kind::textInput:
        n.role = AccessibleRole::textField;
        n.value = e.text;
        n.focusable = !n.disabled;
        n.focused = e.focused;
        break;
      case Kind::text:
        // Without text there is nothing to read; -1 makes `visit` attach any children to the
        // parent.
        if (e.text.empty()) return -1;
        n.role = AccessibleRole::staticText;
        if (n.name.empty()) n.name = e.text;
        break;
      case Kind::segmented: n.role = AccessibleRole::group; break;
      case Kind::field:
        n.role = AccessibleRole::group;
        if (n.name.empty()) n.name = e.text;
        break;
      default:
        if (e.style.role == Role::group) n.role = AccessibleRole::group;
        else if (e.style.role == Role::tabList) n.role = AccessibleRole::tabList;
        else return -1;
    }
    return add(std::move(n), parent);
  }

  void option(const Element& e, int i, int parent, const RectF& view) {
    AccessibleNode n;
    n.key = optionKey(e.id, i);
    n.element = e.id;
    n.option = i;
    n.role = AccessibleRole::radioButton;
    n.name = e.options[static_cast<std::size_t>(i)];
    // An option without a segment of its own takes the whole control's rectangle.
    const RectF whole = static_cast<std::size_t>(i) < e.segments.size() ? e.segments[static_cast<std::size_t>(i)] : e.rect;
    n.rect = shownPart(whole, view);
    n.disabled = e.style.disabled;
    n.offscreen = !overlaps(whole, view);
    n.checked = e.selected == i;
    n.focusable = !n.disabled;
    // The keyboard focus of a choice is on its chosen option, or the first when none is.
    n.focused = e.focused && (e.selected == i || (e.selected < 0 && i == 0));
    n.defaultAction = n.disabled ? "" : checkAction;
    add(std::move(n), parent);
  }

  std::vector<AccessibleNode>& nodes_;
};

}  // namespace

// The multiplier is odd, so with wrapping 64-bit arithmetic two elements never share a key for the
// same option index; the options of one element get consecutive keys.
std::uint64_t optionKey(ElementId element, int option) {
  return (element ^ 0xA5A5A5A5A5A5A5A5ull) * 1099511628211ull + static_cast<std::uint64_t>(option) + 1;
}

std::vector<AccessibleNode> accessibleNodes(const Element& root, const std::string& windowName) {
  std::vector<AccessibleNode> nodes(1);
  nodes[0].key = 0;
  nodes[0].element = root.id;
  nodes[0].role = AccessibleRole::window;
  nodes[0].name = windowName;
  nodes[0].rect = root.rect;
  builder b(nodes);
  for (const Element& c : root.children) b.visit(c, 0, root.rect);
  return nodes;
}

}  // namespace scrollcap::ui
