/*
 * Turns a tree of laid-out elements into a flat list of draw commands, appended back to front, so
 * a later command covers an earlier one. paintTree makes one Painter, and its element method walks
 * the tree depth first, calling itself for the children of containers and scroll areas.
 * Rectangles, text lines, line heights and segments must already be filled in; only text inputs
 * measure text here. Clips are pushed and popped in pairs around the content they bound, so the
 * order of the list matters as much as its contents.
 */
#include <algorithm>

#include "ui/draw.h"
#include "ui/layout.h"

namespace scrollcap::ui {
namespace {

// Colours blended over a background, for disabled controls.
Color mixColor(Color over, Color under, float amount) {
  auto m = [&](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a * amount + b * (1 - amount) + 0.5f);
  };
  return {m(over.r, under.r), m(over.g, under.g), m(over.b, under.b), 255};
}

class Painter {
 public:
  Painter(const Theme& t, TextMeasurer& m, std::vector<DrawCommand>& out) : t_(t), m_(m), out_(out) {}

  void element(const Element& e) {
    // These three kinds draw their own background and border, so they return before the shared
    // steps below.
    switch (e.kind) {
      case Kind::button: button(e); return;
      case Kind::segmented: segmented(e); return;
      case Kind::textInput: textInput(e); return;
      default: break;
    }
    // A negative radius means unset: square corners here, but the theme's radius in the controls.
    const float radius = std::max(0.f, e.style.radius);
    if (e.style.background) fill(e.rect, *e.style.background, radius);
    switch (e.kind) {
      case Kind::text: {
        const RectF in = inner(e);
        Color c = e.style.color.value_or(t_.text);
        if (e.style.disabled) c = mixColor(c, t_.background, 0.5f);
        for (std::size_t i = 0; i < e.lines.size(); ++i)
          text({in.x, in.y + e.lineHeight * static_cast<float>(i), e.lines[i].width, e.lineHeight}, e.lines[i].text,
               e.font, c);
        break;
      }
      // An icon element without an icon draws nothing but its background and border.
      case Kind::icon:
        if (e.icon)
          out_.push_back({.type = DrawCommand::Type::icon,
                          .rect = inner(e),
                          .color = e.style.color.value_or(t_.text),
                          .icon = e.icon});
        break;
      case Kind::divider: fill(e.rect, e.style.color.value_or(t_.border), 0); break;
      case Kind::field:
        if (!e.lines.empty()) {
          const RectF in = inner(e);
          text({in.x, in.y, e.lines[0].width, e.lineHeight}, e.lines[0].text, e.font,
               e.style.color.value_or(t_.mutedText));
        }
        children(e, radius);
        break;
      // The clip is popped before the thumb and border are drawn, so neither is cut by it or moves
      // with the content.
      case Kind::scroll: {
        out_.push_back({.type = DrawCommand::Type::pushClip, .rect = e.rect, .radius = 0});
        for (const Element& c : e.children) element(c);
        out_.push_back({.type = DrawCommand::Type::popClip});
        if (e.contentHeight > e.rect.height && e.rect.height > 0) {
          // A thin thumb shows where the view is in the content.
          const float track = e.rect.height - 8;
          // The thumb's share of the track is the view's share of the content, but at least 24
          // high. With a view of 200 and content of 800, the track is 192 and the thumb 48; at
          // offset 300 of 600 it starts 4 + 144 · 0.5 = 76 below the top.
          const float thumb = std::max(24.f, track * e.rect.height / e.contentHeight);
          const float range = e.contentHeight - e.rect.height;
          const float y = e.rect.y + 4 + (track - thumb) * (range > 0 ? e.scrollOffset / range : 0);
          fill({e.rect.right() - 7, y, 4, thumb}, t_.border, 2);
        }
        break;
      }
      default: children(e, radius); break;
    }
    // Drawn last so that children cannot cover the border; without a width in the style there is
    // none.
    border(e, radius, 0);
  }

 private:
  // The rectangle within the padding; padding larger than the element gives a size of zero, not a
  // negative one.
  RectF inner(const Element& e) const {
    const Insets p = e.style.padding.value_or(Insets{});
    return {e.rect.x + p.left, e.rect.y + p.top, std::max(0.f, e.rect.width - p.horizontal()),
            std::max(0.f, e.rect.height - p.vertical())};
  }
  void fill(RectF r, Color c, float radius) {
    out_.push_back({.type = DrawCommand::Type::fillRect, .rect = r, .color = c, .radius = radius});
  }
  void stroke(RectF r, Color c, float width, float radius) {
    // Centre the stroke on the inside of the edge, so it is not cut by the element's clip.
    const RectF in{r.x + width / 2, r.y + width / 2, std::max(0.f, r.width - width), std::max(0.f, r.height - width)};
    out_.push_back({.type = DrawCommand::Type::strokeRect,
                    .rect = in,
                    .color = c,
                    .radius = std::max(0.f, radius - width / 2),
                    .strokeWidth = width});
  }
  void text(RectF r, const std::string& s, const Font& f, Color c) {
    if (s.empty()) return;
    out_.push_back({.type = DrawCommand::Type::text, .rect = r, .color = c, .text = s, .font = f});
  }
  // A negative width in the style means unset and takes the fallback, while an explicit 0 turns
  // the border off.
  void border(const Element& e, float radius, float fallbackWidth) {
    const float w = e.style.borderWidth >= 0 ? e.style.borderWidth : fallbackWidth;
    if (w > 0) stroke(e.rect, e.style.borderColor.value_or(t_.border), w, radius);
  }
  void focusRing(const Element& e, float radius) {
    if (!e.focusVisible) return;
    // Grown by 3 and stroked 2 wide inside that edge, the ring leaves a gap of 1 around the
    // control.
    stroke({e.rect.x - 3, e.rect.y - 3, e.rect.width + 6, e.rect.height + 6}, t_.focusRing, 2, radius + 3);
  }
  void children(const Element& e, float radius) {
    if (e.style.clip) out_.push_back({.type = DrawCommand::Type::pushClip, .rect = e.rect, .radius = radius});
    for (const Element& c : e.children) element(c);
    if (e.style.clip) out_.push_back({.type = DrawCommand::Type::popClip});
  }

  void button(const Element& e) {
    const float radius = e.style.radius >= 0 ? e.style.radius : t_.radius;
    const bool off = e.style.disabled;
    Color bg, fg;
    if (e.primary) {
      // Disabled wins over pressed, and pressed over hovered.
      bg = off         ? mixColor(t_.accent, t_.background, 0.45f)
           : e.pressed ? t_.pressedAccent
           : e.hovered ? t_.hoveredAccent
                       : t_.accent;
      fg = e.style.color.value_or(t_.onAccent);
      // A theme with its own disabled text colour gets a plain surface instead of the faded
      // accent, and that text colour replaces even the style's.
      if (off && t_.disabledText) {
        bg = t_.surface;
        fg = *t_.disabledText;
      }
    } else {
      const Color base = e.style.background.value_or(t_.surface);
      bg = off ? base : e.pressed ? t_.pressedSurface : e.hovered ? t_.hoveredSurface : base;
      fg = e.style.color.value_or(t_.text);
      if (off) fg = t_.disabledText.value_or(mixColor(t_.mutedText, base, 0.6f));
    }
    fill(e.rect, bg, radius);
    // A primary button has no border unless its style sets one; others default to 1.
    border(e, radius, e.primary ? 0 : 1);
    if (!e.lines.empty()) {
      const TextLine& l = e.lines[0];
      text({e.rect.x + (e.rect.width - l.width) / 2, e.rect.y + (e.rect.height - e.lineHeight) / 2, l.width,
            e.lineHeight},
           l.text, e.font, fg);
    }
    focusRing(e, radius);
  }

  void segmented(const Element& e) {
    const float radius = e.style.radius >= 0 ? e.style.radius : t_.radius;
    const Color base = e.style.background.value_or(t_.background);
    fill(e.rect, base, radius);
    border(e, radius, 1);
    // Stops at the shorter of the two lists, as each segment needs its label's measured width. A
    // selected index outside them highlights nothing.
    for (std::size_t i = 0; i < e.segments.size() && i < e.lines.size(); ++i) {
      const RectF& s = e.segments[i];
      const bool on = static_cast<int>(i) == e.selected;
      Color fg = t_.text;
      if (on) {
        fill(s, e.style.disabled ? mixColor(t_.accent, base, 0.45f) : t_.accent, std::max(0.f, radius - 2));
        fg = t_.onAccent;
      } else if (e.style.disabled) {
        fg = t_.disabledText.value_or(mixColor(t_.mutedText, base, 0.6f));
      }
      const TextLine& l = e.lines[i];
      text({s.x + (s.width - l.width) / 2, s.y + (s.height - e.lineHeight) / 2, l.width, e.lineHeight}, l.text, e.font,
           fg);
    }
    focusRing(e, radius);
  }

  void textInput(const Element& e) {
    const float radius = e.style.radius >= 0 ? e.style.radius : t_.radius;
    fill(e.rect, e.style.background.value_or(t_.surface), radius);
    const RectF in{e.rect.x + 10, e.rect.y, std::max(0.f, e.rect.width - 20), e.rect.height};
    const float y = e.rect.y + (e.rect.height - e.lineHeight) / 2;
    // Scrolled text starts left of the visible box, and the clip hides that part.
    const float x0 = in.x - e.scrollOffset;
    out_.push_back({.type = DrawCommand::Type::pushClip, .rect = in, .radius = 0});
    const std::string_view t = e.text;
    if (e.focused && e.caret != e.anchor) {
      const std::size_t a = std::min(e.caret, e.anchor), b = std::max(e.caret, e.anchor);
      // Both edges are measured from the start of the text, so they share an origin with the text
      // and the caret. The highlight goes in before the text to lie beneath it.
      const float xa = m_.width(t.substr(0, a), e.font), xb = m_.width(t.substr(0, b), e.font);
      fill({x0 + xa, y, xb - xa, e.lineHeight}, t_.accent.withAlpha(0x40), 0);
    }
    Color fg = e.style.color.value_or(t_.text);
    if (e.style.disabled) fg = t_.mutedText;
    text({x0, y, m_.width(t, e.font), e.lineHeight}, e.text, e.font, fg);
    // The caret comes after the text and inside the clip; in an empty input it stands at the left
    // edge.
    if (e.focused) fill({x0 + m_.width(t.substr(0, e.caret), e.font), y, 1.5f, e.lineHeight}, t_.text, 0);
    out_.push_back({.type = DrawCommand::Type::popClip});
    // Focus shows as a thicker accent border here, in place of the outer ring of the other
    // controls.
    const bool ring = e.focused;
    stroke(e.rect, ring ? t_.accent : e.style.borderColor.value_or(t_.border),
           ring ? 1.5f : (e.style.borderWidth >= 0 ? e.style.borderWidth : 1), radius);
  }

  const Theme& t_;
  TextMeasurer& m_;
  std::vector<DrawCommand>& out_;
};

}  // namespace

std::vector<DrawCommand> paintTree(const Element& root, const Theme& theme, TextMeasurer& measurer) {
  std::vector<DrawCommand> out;
  Painter(theme, measurer, out).element(root);
  return out;
}

}  // namespace scrollcap::ui
