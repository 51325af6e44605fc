/*
 * Turns an element tree and a rectangle into positions, fonts and fitted lines, written into the
 * elements themselves. Control enters at run, and arrange and arrangeChildren then call each other
 * down the tree: a parent's rectangle is settled first, shareMain cuts its inner length into
 * slots, and each child gets its rectangle from its slot. The measuring methods write nothing into
 * the tree and keep no results, so the same subtree may be measured several times in one run. They
 * return sizes without the element's own margin, which the container adds. What heightFor counts
 * for a kind must stay in step with what arrange does for it, or content no longer fits its
 * rectangle.
 */
#include "ui/layout.h"

#include <algorithm>
#include <numeric>

namespace scrollcap::ui {
namespace {

// A spacer with no factor set counts as 1, so it pushes its neighbours apart. An element that
// fills gets at least 1: a factor of 0.5 becomes 1, while 3 stays 3.
float growOf(const Element& e) {
  return e.kind == Kind::spacer && e.style.grow == 0 ? 1 : (e.style.fill ? std::max(1.f, e.style.grow) : e.style.grow);
}
// A negative minimum means it is not set and leaves the value alone; 0 counts as set.
float clampMin(float v, float minimum) { return minimum >= 0 ? std::max(v, minimum) : v; }

}  // namespace

// Padding set in the style replaces the kind's default on all four sides, even when it is zero.
// Two numbers are vertical, then horizontal.
Insets Layout::paddingOf(const Element& e) const {
  if (e.style.padding) return *e.style.padding;
  switch (e.kind) {
    case Kind::button: return {0, 14};
    case Kind::textInput: return {0, 10};
    case Kind::segmented: return {3};
    default: return {};
  }
}

Font Layout::fontOf(const Element& e) const {
  Font f{theme_.fontFamily, e.style.fontSize > 0 ? e.style.fontSize : theme_.fontSize, 400};
  // The caption size wins over a font size set in the style; weight and bold still apply.
  if (e.kind == Kind::field) f.size = fieldCaptionSize;
  if (e.style.weight > 0) f.weight = e.style.weight;
  else if (e.style.bold) f.weight = 700;
  return f;
}

// The width the content asks for, padding included and margin left out. A fixed width is returned
// as it stands; minWidth raises only a computed one.
float Layout::naturalWidth(Element& e) {
  if (e.style.width >= 0) return e.style.width;
  const Insets pad = paddingOf(e);
  const Font font = fontOf(e);
  float w = 0;
  switch (e.kind) {
    case Kind::text:
      // The widest line between line breaks, whether or not the text wraps. At the last line nl is
      // npos, and substr then takes all that is left; an empty text is measured as one empty line.
      for (std::string_view rest = e.text;;) {
        const auto nl = rest.find('\n');
        w = std::max(w, measurer_.width(rest.substr(0, nl), font));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
      }
      w += pad.horizontal();
      break;
    case Kind::icon: w = iconNaturalSize + pad.horizontal(); break;
    case Kind::button: w = measurer_.width(e.text, font) + pad.horizontal(); break;
    case Kind::divider: w = 1; break;
    case Kind::spacer: w = 0; break;
    // A constant, so that the field does not change its width while the user types.
    case Kind::textInput: w = inputNaturalWidth; break;
    case Kind::segmented:
      for (const std::string& o : e.options) w += measurer_.width(o, font) + 2 * segmentPadding;
      w += pad.horizontal();
      break;
    case Kind::row: {
      for (Element& c : e.children) w += naturalWidth(c) + c.style.margin.horizontal();
      // The count is unsigned: without the test an empty row would compute 0 - 1 and add a huge
      // gap.
      if (!e.children.empty()) w += e.style.gap * static_cast<float>(e.children.size() - 1);
      w += pad.horizontal();
      break;
    }
    default: {  // column, box, scroll, field
      for (Element& c : e.children) w = std::max(w, naturalWidth(c) + c.style.margin.horizontal());
      // The caption stands above the children, so the wider of the two decides.
      if (e.kind == Kind::field) w = std::max(w, measurer_.width(e.text, font));
      w += pad.horizontal();
      break;
    }
  }
  return clampMin(w, e.style.minWidth);
}

// The height the element needs when it is `width` wide, its padding being part of that width. A
// column with padding 10 and gap 8 around two 32 high buttons needs 10 + 32 + 8 + 32 + 10 = 92.
float Layout::heightFor(Element& e, float width) {
  if (e.style.height >= 0) return clampMin(e.style.height, e.style.minHeight);
  const Insets pad = paddingOf(e);
  const Font font = fontOf(e);
  const float inner = std::max(0.f, width - pad.horizontal());
  float h = 0;
  switch (e.kind) {
    case Kind::text: {
      // Wrapped text is broken with the same arguments as in arrange, so the height matches the
      // lines stored there. Otherwise each line break adds a line: two breaks make three lines.
      const std::size_t n = e.style.wrap
                                ? breakLines(e.text, font, inner, e.style.maxLines, e.style.ellipsis, measurer_).size()
                                : static_cast<std::size_t>(std::count(e.text.begin(), e.text.end(), '\n') + 1);
      const std::size_t shown = e.style.maxLines > 0 ? std::min<std::size_t>(n, e.style.maxLines) : n;
      h = measurer_.lineHeight(font) * static_cast<float>(shown) + pad.vertical();
      break;
    }
    case Kind::icon: h = iconNaturalSize + pad.vertical(); break;
    case Kind::button: h = std::max(controlHeight, measurer_.lineHeight(font) + 12) + pad.vertical(); break;
    // The default padding of 3 above and below brings 26 back to 32, the height of a button.
    case Kind::segmented: h = std::max(controlHeight - 2 * 3, measurer_.lineHeight(font) + 8) + pad.vertical(); break;
    case Kind::textInput: h = std::max(inputHeight, measurer_.lineHeight(font) + 12) + pad.vertical(); break;
    case Kind::divider: h = 1; break;
    case Kind::spacer: h = 0; break;
    case Kind::row: {
      // A child's height can depend on its width, as with wrapped text, so the row is shared out
      // first, just as arrangeChildren will do it. The slots include margins, which come off
      // before measuring; the last argument matters only to columns.
      const std::vector<float> widths = shareMain(e, true, inner, 0);
      for (std::size_t i = 0; i < e.children.size(); ++i) {
        Element& c = e.children[i];
        h = std::max(h,
                     heightFor(c, std::max(0.f, widths[i] - c.style.margin.horizontal())) + c.style.margin.vertical());
      }
      h += pad.vertical();
      break;
    }
    default: {  // column, box, scroll, field
      for (Element& c : e.children) {
        const float cw = (c.style.width >= 0 ? c.style.width : inner - c.style.margin.horizontal());
        h += heightFor(c, std::max(0.f, cw)) + c.style.margin.vertical();
      }
      if (!e.children.empty()) h += e.style.gap * static_cast<float>(e.children.size() - 1);
      // arrange takes the same amount off the top of a field before it places the children.
      if (e.kind == Kind::field) h += measurer_.lineHeight(font) + fieldGap;
      h += pad.vertical();
      break;
    }
  }
  return clampMin(h, e.style.minHeight);
}

// How narrow an element can be made: its fixed or minimum width, else what its children
// need at their narrowest, else (a leaf) its content.
float Layout::minWidthOf(Element& e) {
  if (e.style.width >= 0) return e.style.width;
  // A minimum of 0 counts as set and ends the search here, which lets an element become narrower
  // than its content.
  if (e.style.minWidth >= 0) return e.style.minWidth;
  if (e.kind == Kind::spacer) return 0;
  const Insets pad = paddingOf(e);
  if (e.kind == Kind::row) {
    float w = 0;
    for (Element& c : e.children) w += minWidthOf(c) + c.style.margin.horizontal();
    if (!e.children.empty()) w += e.style.gap * static_cast<float>(e.children.size() - 1);
    return w + pad.horizontal();
  }
  if (e.kind == Kind::column || e.kind == Kind::box || e.kind == Kind::scroll || e.kind == Kind::field) {
    float w = 0;
    for (Element& c : e.children) w = std::max(w, minWidthOf(c) + c.style.margin.horizontal());
    return w + pad.horizontal();
  }
  // A growing text or button therefore keeps room for its whole label unless a width or minWidth
  // is set.
  return naturalWidth(e);
}

// How short an element can be made at `width`, by the same rules.
float Layout::minHeightOf(Element& e, float width) {
  if (e.style.height >= 0) return e.style.height;
  if (e.style.minHeight >= 0) return e.style.minHeight;
  if (e.kind == Kind::spacer) return 0;
  const Insets pad = paddingOf(e);
  const float inner = std::max(0.f, width - pad.horizontal());
  // A scroll area adds up its children's minimums like a column, so one that grows inside a column
  // needs a height or minHeight to become shorter than that sum.
  if (e.kind == Kind::column || e.kind == Kind::box || e.kind == Kind::scroll || e.kind == Kind::field) {
    float h = 0;
    for (Element& c : e.children) {
      const float cw = c.style.width >= 0 ? c.style.width : inner - c.style.margin.horizontal();
      h += minHeightOf(c, std::max(0.f, cw)) + c.style.margin.vertical();
    }
    if (!e.children.empty()) h += e.style.gap * static_cast<float>(e.children.size() - 1);
    if (e.kind == Kind::field) h += measurer_.lineHeight(fontOf(e)) + fieldGap;
    return h + pad.vertical();
  }
  if (e.kind == Kind::row) {
    // The widths must be known first, because a narrower child may need more lines.
    const std::vector<float> widths = shareMain(e, true, inner, 0);
    float h = 0;
    for (std::size_t i = 0; i < e.children.size(); ++i) {
      Element& c = e.children[i];
      h = std::max(h,
                   minHeightOf(c, std::max(0.f, widths[i] - c.style.margin.horizontal())) + c.style.margin.vertical());
    }
    return h + pad.vertical();
  }
  return heightFor(e, width);
}

// The main-axis length of each child's slot (margins included) in `length`. Children that
// grow share the free length by their factors whatever their content (so equal factors
// make equal widths), but never get less than their minimum.
std::vector<float> Layout::shareMain(Element& parent, bool row, float length, float crossForColumn) {
  const std::size_t n = parent.children.size();
  std::vector<float> size(n), minimum(n), grow(n);
  float fixed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Element& c = parent.children[i];
    const float margin = row ? c.style.margin.horizontal() : c.style.margin.vertical();
    const float crossWidth =
        std::max(0.f, (c.style.width >= 0 ? c.style.width : crossForColumn) - c.style.margin.horizontal());
    grow[i] = growOf(c);
    minimum[i] = (row ? minWidthOf(c) : minHeightOf(c, crossWidth)) + margin;
    // Growing children get their size in the loop below, from the free length and not from their
    // content.
    if (grow[i] > 0) continue;
    size[i] = (row ? naturalWidth(c) : heightFor(c, crossWidth)) + margin;
    fixed += size[i];
  }
  // Gaps belong to no slot: they come off the length here, and arrangeChildren adds them between
  // the slots.
  if (n > 1) fixed += parent.style.gap * static_cast<float>(n - 1);
  // Share what is left; a child held at its minimum leaves the sharing, and the rest is
  // shared again among the others.
  std::vector<bool> held(n, false);
  // Three children with factor 1 and minimums 150, 0 and 0 in a length of 300 first get 100 each.
  // The first is held at 150, and the second pass gives the others (300 - 150) / 2 = 75. Each
  // repeat holds at least one more child, so the loop ends. If the fixed children alone exceed the
  // length, growing ones fall to their minimums and the slots run past the end.
  for (bool again = true; again;) {
    again = false;
    float free = length - fixed, totalGrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (grow[i] <= 0) continue;
      if (held[i]) free -= size[i];
      else totalGrow += grow[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (grow[i] <= 0 || held[i]) continue;
      size[i] = totalGrow > 0 ? std::max(0.f, free) * grow[i] / totalGrow : 0;
      if (size[i] < minimum[i]) {
        size[i] = minimum[i];
        held[i] = true;
        again = true;
      }
    }
  }
  return size;
}

// The rectangle is taken as given: the root's own width, height and margin have no say.
void Layout::run(Element& root, RectF bounds) { arrange(root, bounds); }

// Stores the rectangle and font first, since the cases below and the painting rely on them, then
// fits the element's own text or passes the inner area on to its children.
void Layout::arrange(Element& e, RectF rect) {
  e.rect = rect;
  e.font = fontOf(e);
  e.lineHeight = measurer_.lineHeight(e.font);
  const Insets pad = paddingOf(e);
  const RectF inner{rect.x + pad.left, rect.y + pad.top, std::max(0.f, rect.width - pad.horizontal()),
                    std::max(0.f, rect.height - pad.vertical())};
  switch (e.kind) {
    case Kind::text:
      if (e.style.wrap) {
        e.lines = breakLines(e.text, e.font, inner.width, e.style.maxLines, e.style.ellipsis, measurer_);
      } else {
        e.lines.clear();
        std::string_view rest = e.text;
        while (true) {
          const auto nl = rest.find('\n');
          e.lines.push_back(fitLine(rest.substr(0, nl), e.font, inner.width, e.style.ellipsis, measurer_));
          if (nl == std::string_view::npos) break;
          rest.remove_prefix(nl + 1);
        }
        // Too many lines: the last one kept gets the ellipsis and is fitted again, to show that
        // text is missing. With maxLines 2, three lines a, b and c leave a, and b with the
        // ellipsis.
        if (e.style.maxLines > 0 && e.lines.size() > static_cast<std::size_t>(e.style.maxLines)) {
          e.lines.resize(e.style.maxLines);
          e.lines.back() =
              fitLine(e.lines.back().text + e.style.ellipsis, e.font, inner.width, e.style.ellipsis, measurer_);
        }
      }
      return;
    case Kind::button: e.lines = {fitLine(e.text, e.font, inner.width, e.style.ellipsis, measurer_)}; return;
    case Kind::segmented: {
      // Options share the width in proportion to their labels.
      e.segments.clear();
      e.lines.clear();
      std::vector<float> natural;
      float total = 0;
      for (const std::string& o : e.options) {
        natural.push_back(measurer_.width(o, e.font) + 2 * segmentPadding);
        total += natural.back();
      }
      float x = inner.x;
      for (std::size_t i = 0; i < e.options.size(); ++i) {
        // Labels that need 60 and 40, padding included, get 120 and 80 of an inner width of 200.
        // The segments fill the width exactly, and shrink below their natural size when it is too
        // small.
        const float w = total > 0 ? inner.width * natural[i] / total : 0;
        e.segments.push_back({x, inner.y, w, inner.height});
        // Fitted to 8 less than the segment, so a long label does not run up to its neighbour's.
        e.lines.push_back(fitLine(e.options[i], e.font, std::max(0.f, w - 8), e.style.ellipsis, measurer_));
        x += w;
      }
      return;
    }
    case Kind::textInput:
    case Kind::icon:
    case Kind::divider:
    case Kind::spacer: return;
    case Kind::scroll: {
      // Children stack in a column of their natural height, moved by the scroll offset.
      float contentHeight = 0;
      for (Element& c : e.children)
        contentHeight += heightFor(c, inner.width - c.style.margin.horizontal()) + c.style.margin.vertical();
      if (e.children.size() > 1) contentHeight += e.style.gap * static_cast<float>(e.children.size() - 1);
      e.contentHeight = contentHeight;
      // Content 500 high in a view of 200 scrolls from 0 to 300; content that fits stays at 0. The
      // inner max also keeps the upper bound from falling below the lower one, which std::clamp
      // requires. Being limited here, the offset stays valid when the content or the window
      // changes size.
      e.scrollOffset = std::clamp(e.scrollOffset, 0.f, std::max(0.f, contentHeight - inner.height));
      // The children get the whole content height as their length, not the visible one, and start
      // above the view by the offset.
      arrangeChildren(e, {inner.x, inner.y - e.scrollOffset, inner.width, contentHeight}, false);
      return;
    }
    case Kind::field: {
      const float caption = measurer_.lineHeight(e.font) + fieldGap;
      e.lines = {fitLine(e.text, e.font, inner.width, e.style.ellipsis, measurer_)};
      arrangeChildren(e, {inner.x, inner.y + caption, inner.width, std::max(0.f, inner.height - caption)}, false);
      return;
    }
    case Kind::row: arrangeChildren(e, inner, true); return;
    default: arrangeChildren(e, inner, false); return;
  }
}

// Walks the slots along the main direction. Margins are inside a slot, so they come off the
// child's size and shift its position. Across, a fixed size wins, then stretching, then the
// natural size limited to the space.
void Layout::arrangeChildren(Element& e, RectF inner, bool row) {
  const std::vector<float> slots = shareMain(e, row, row ? inner.width : inner.height, inner.width);
  const Align defaultAlign = row ? Align::start : Align::stretch;
  const Align align = e.style.align.value_or(defaultAlign);
  float pos = row ? inner.x : inner.y;
  for (std::size_t i = 0; i < e.children.size(); ++i) {
    Element& c = e.children[i];
    const Insets& m = c.style.margin;
    const float mainSize = std::max(0.f, slots[i] - (row ? m.horizontal() : m.vertical()));
    const float crossSpace = std::max(0.f, (row ? inner.height - m.vertical() : inner.width - m.horizontal()));
    const float fixedCross = row ? c.style.height : c.style.width;
    float cross;
    // A fixed size is not limited to the space, so a larger one sticks out; centred, it does so on
    // both sides, as the offset turns negative.
    if (fixedCross >= 0) cross = fixedCross;
    else if (align == Align::stretch || c.style.fill || c.kind == Kind::divider) cross = crossSpace;
    else if (row) cross = std::min(crossSpace, heightFor(c, mainSize));
    else cross = std::min(crossSpace, naturalWidth(c));
    float offset = 0;
    // In a space of 100 a child of 40 starts at 30 when centred and at 60 when aligned to the end.
    if (align == Align::center) offset = (crossSpace - cross) / 2;
    else if (align == Align::end) offset = crossSpace - cross;
    RectF r = row ? RectF{pos + m.left, inner.y + m.top + offset, mainSize, cross}
                  : RectF{inner.x + m.left + offset, pos + m.top, cross, mainSize};
    arrange(c, r);
    // The slot already holds both margins, so only the gap is added.
    pos += slots[i] + e.style.gap;
  }
}

}  // namespace scrollcap::ui
