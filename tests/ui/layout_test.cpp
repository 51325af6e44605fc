#include <gtest/gtest.h>

#include "ui/fake_measurer.h"
#include "ui/window.h"

namespace scrollcap::ui {
namespace {

// Builds `view` in a window of `size` with font size 10 and returns the tree.
class LayoutTest : public ::testing::Test {
 protected:
  // The tree belongs to window_, so the reference returned is dead once build() is called again
  // and replaces the window.
  const Element& build(SizeF size, std::function<void(Context&)> view) {
    window_ = std::make_unique<Window>(
        [view = std::move(view)](Context& c) {
          // The theme is changed inside the view, before the caller's part runs, so each frame is
          // measured with the same font size.
          Theme t = c.theme();
          t.fontSize = 10;
          c.setTheme(t);
          view(c);
        },
        measurer_);
    window_->resize(size);
    return window_->root();
  }
  testing::FakeMeasurer measurer_;
  std::unique_ptr<Window> window_;
};

// Each number picks a child one level further down, and an empty path gives the element itself. An
// index out of range throws from at() instead of reading past the children.
const Element& at(const Element& e, std::initializer_list<int> path) {
  const Element* p = &e;
  for (int i : path) p = &p->children.at(i);
  return *p;
}

TEST_F(LayoutTest, RowSharesFreeWidthByGrowFactor) {
  const Element& root = build({300, 100}, [](Context& c) {
    c.row({.fill = true, .padding = Insets(10), .gap = 5}, [&] {
      c.box({.width = 40, .height = 20});
      c.box({.height = 20, .grow = 1});
      c.box({.height = 20, .grow = 2});
    });
  });
  const Element& row = at(root, {0});
  EXPECT_EQ(row.rect, (RectF{0, 0, 300, 100}));
  // 280 inside, 10 of gaps, 40 fixed: 230 shared 1:2.
  EXPECT_EQ(at(row, {0}).rect, (RectF{10, 10, 40, 20}));
  // The second box starts at 10 of padding + 40 + 5 of gap = 55. With widths of 76.67 and 153.33
  // and another gap, the third ends at 290, the inner edge of the right padding.
  EXPECT_FLOAT_EQ(at(row, {1}).rect.x, 55);
  EXPECT_NEAR(at(row, {1}).rect.width, 230.f / 3, 1e-3);
  EXPECT_NEAR(at(row, {2}).rect.width, 460.f / 3, 1e-3);
  EXPECT_NEAR(at(row, {2}).rect.right(), 290, 1e-3);
}

TEST_F(LayoutTest, TableOfContainerRules) {
  struct Case {
    const char* label;
    std::function<void(Context&)> view;
    // The arrays behind these lists live as long as `cases`, so a Case copied out of it must not
    // be kept longer.
    std::initializer_list<int> path;
    // In window coordinates. Insets(4, 8) is 4 above and below and 8 at the sides, which gives x
    // 8, y 4 and a width of 300 - 16 = 284; centring 36 in 66 gives y 15.
    RectF expected;
  };
  // clang-format off
  const Case cases[] = {
      {"a column stretches its children across by default",
       [](Context& c) { c.column({.padding = Insets(4, 8)}, [&] { c.box({.height = 10}); }); }, {0, 0}, {8, 4, 284, 10}},
      {"a row centres its children across when asked",
       [](Context& c) { c.row({.minHeight = 66, .align = Align::center}, [&] { c.box({.width = 30, .height = 36}); }); },
       {0, 0}, {0, 15, 30, 36}},
      {"a row places children at the top by default",
       [](Context& c) { c.row({.height = 50}, [&] { c.box({.width = 30, .height = 20}); }); }, {0, 0}, {0, 0, 30, 20}},
      {"a spacer in a column pushes what follows to the bottom",
       [](Context& c) {
         c.column({.fill = true}, [&] {
           c.box({.height = 10});
           // The spacer takes the free height, 200 - 10 - 20 = 170, so the last box starts at 180.
           c.spacer();
           c.box({.height = 20});
         });
       },
       {0, 2}, {0, 180, 300, 20}},
      {"a spacer in a row pushes what follows to the right end",
       [](Context& c) {
         c.row({.gap = 8}, [&] {
           c.box({.width = 50, .height = 10});
           c.spacer();
           c.box({.width = 40, .height = 10});
         });
       },
       {0, 2}, {260, 0, 40, 10}},
      {"margin insets the element inside its slot",
       [](Context& c) { c.row({}, [&] { c.box({.width = 18, .height = 18, .margin = Insets(9)}); }); }, {0, 0},
       {9, 9, 18, 18}},
      {"minimum height holds against smaller content",
       [](Context& c) { c.column({.minHeight = 66}, [&] { c.box({.height = 5}); }); }, {0}, {0, 0, 300, 66}},
      {"a growing child with minimum width 0 shrinks to leave room for fixed ones",
       [](Context& c) {
         c.row({.width = 100}, [&] {
           // The text is 27 characters, 135 wide. Minimum width 0 lets it go below that, down to
           // the 100 - 60 = 40 that the box leaves.
           c.text("a very long status text here", {.minWidth = 0, .grow = 1});
           c.box({.width = 60, .height = 10});
         });
       },
       {0, 0}, {0, 0, 40, 12}},
      {"a growing child without minimum width keeps its content width",
       [](Context& c) {
         c.row({.width = 100}, [&] {
           // 50 + 60 is more than the row's 100. Without a minimum width of 0 the text does not
           // shrink, and the row's content overflows.
           c.text("abcdefghij", {.grow = 1});  // 50 wide
           c.box({.width = 60, .height = 10});
         });
       },
       {0, 0}, {0, 0, 50, 12}},
      {"a fixed height overrides the content",
       [](Context& c) { c.row({.gap = 8}, [&] { c.button("截图", {.height = 42, .grow = 1}); }); }, {0, 0},
       {0, 0, 300, 42}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each case gets its own window, so no state passes from one row of the table to the next.
    const Element& root = build({300, 200}, c.view);
    EXPECT_EQ(at(root, c.path).rect, c.expected) << c.label;
  }
}

TEST_F(LayoutTest, WrappedTextTakesTheHeightOfItsLines) {
  const Element& root = build({100, 300}, [](Context& c) {
    c.column({.padding = Insets(0, 10)}, [&] {
      c.text("一二三四五六七八九十一二三四五六七八九十", {.wrap = true});  // 200 wide, 80 available
      c.text("below");
    });
  });
  const Element& text = at(root, {0, 0});
  // Eight characters fit into 80, so the twenty break into 8, 8 and 4: three lines of 12.
  EXPECT_EQ(text.lines.size(), 3u);
  EXPECT_FLOAT_EQ(text.rect.height, 36);
  EXPECT_FLOAT_EQ(at(root, {0, 1}).rect.y, 36);
}

TEST_F(LayoutTest, MaxLinesCutsTheStatusWithAnEllipsis) {
  const Element& root = build({100, 300}, [](Context& c) {
    c.text("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", {.wrap = true, .maxLines = 2});
  });
  const Element& text = at(root, {0});
  ASSERT_EQ(text.lines.size(), 2u);
  // Thirty characters need three lines of ten. The second is the last one allowed and gives up its
  // tenth character for the ellipsis.
  EXPECT_EQ(text.lines[1].text, "一二三四五六七八九…");
  EXPECT_FLOAT_EQ(text.rect.height, 24);
}

TEST_F(LayoutTest, TextInRowWrapsToTheWidthItGets) {
  // The footer: a growing status text beside fixed buttons.
  const Element& root = build({200, 100}, [](Context& c) {
    c.row({.gap = 10}, [&] {
      c.text("设置已保存设置已保存设置已保存", {.minWidth = 0, .grow = 1, .wrap = true, .maxLines = 2});
      c.button("关闭", {.height = 36});
    });
  });
  const Element& status = at(root, {0, 0});
  const Element& close = at(root, {0, 1});
  EXPECT_FLOAT_EQ(close.rect.width, 48);  // 20 of label and 14 padding each side
  EXPECT_FLOAT_EQ(status.rect.width, 200 - 10 - 48);
  // Fifteen characters are 150 wide and the text gets 142, so one character goes to a second line.
  // Two lines are allowed, so nothing is cut.
  EXPECT_EQ(status.lines.size(), 2u);
  for (const TextLine& l : status.lines) EXPECT_LE(l.width, status.rect.width);
}

TEST_F(LayoutTest, ScrollAreaClipsAndScrollsItsContent) {
  std::int64_t clicks = 0;
  auto view = [&](Context& c) {
    c.column({.fill = true}, [&] {
      c.box({.height = 20});
      // Minimum height 0 lets the area be smaller than its 300 of buttons; growing then gives it
      // the 100 left under the box.
      c.scroll({.minHeight = 0, .grow = 1}, [&] {
        for (int i = 0; i < 10; ++i) c.button("item", {.height = 30, .onClick = [&] { ++clicks; }});
      });
    });
  };
  const Element& root = build({100, 120}, view);
  const Element& area = at(root, {0, 1});
  EXPECT_EQ(area.rect, (RectF{0, 20, 100, 100}));
  EXPECT_FLOAT_EQ(area.contentHeight, 300);
  // The fifth item is half outside the area: the part outside takes no clicks.
  EXPECT_EQ(window_->hit({50, 125}), nullptr);
  // Scrolling is clamped to the content.
  window_->handle({.kind = EventKind::wheel, .position = {50, 50}, .wheelNotches = -100});
  // The limit is content minus area, 300 - 100 = 200, however far the wheel turns. The area is
  // looked up again from the root because the event rebuilt the tree.
  EXPECT_FLOAT_EQ(at(window_->root(), {0, 1}).scrollOffset, 200);
  EXPECT_FLOAT_EQ(at(window_->root(), {0, 1, 9}).rect.y, 20 + 270 - 200);
  window_->handle({.kind = EventKind::wheel, .position = {50, 50}, .wheelNotches = 1});
  // One notch up takes 48 off the offset: 200 - 48 = 152.
  EXPECT_FLOAT_EQ(at(window_->root(), {0, 1}).scrollOffset, 152);
  // Clicks reach the scrolled item under the pointer.
  const Element* h = window_->hit({50, 105});
  ASSERT_NE(h, nullptr);
  window_->handle({.kind = EventKind::pointerDown, .position = {50, 105}});
  window_->handle({.kind = EventKind::pointerUp, .position = {50, 105}});
  EXPECT_EQ(clicks, 1);
  // The offset survives redraws and is clamped when the window grows.
  window_->resize({100, 400});
  // The area is now 380 high and holds the whole 300, so the largest offset allowed is 0.
  EXPECT_FLOAT_EQ(at(window_->root(), {0, 1}).scrollOffset, 0);
}

TEST_F(LayoutTest, PaintsInTreeOrderWithBalancedClips) {
  build({200, 100}, [](Context& c) {
    c.column({.fill = true,
              .background = colour("#f7faf9"),
              .borderColor = colour("#e2e8f0"),
              .borderWidth = 1,
              .radius = 12,
              .clip = true},
             [&] {
               c.primaryButton("保存设置", {.height = 36});
               c.scroll({.minHeight = 0, .grow = 1}, [&] { c.text("x"); });
             });
  });
  const auto commands = window_->paint();
  int depth = 0;
  for (const DrawCommand& d : commands) {
    if (d.type == DrawCommand::Type::pushClip) ++depth;
    if (d.type == DrawCommand::Type::popClip) --depth;
    // Checked after each command, because a pop before its push could still leave the final count
    // at 0.
    EXPECT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().type, DrawCommand::Type::fillRect);
  EXPECT_EQ(commands.front().color, colour("#f7faf9"));
  EXPECT_FLOAT_EQ(commands.front().radius, 12);
  // The card's border comes last, over its clipped children.
  EXPECT_EQ(commands.back().type, DrawCommand::Type::strokeRect);
  const auto accent = std::find_if(commands.begin(), commands.end(), [&](const DrawCommand& d) {
    return d.type == DrawCommand::Type::fillRect && d.color == window_->theme().accent;
  });
  EXPECT_NE(accent, commands.end());
  const auto label =
      std::find_if(commands.begin(), commands.end(), [](const DrawCommand& d) { return d.text == "保存设置"; });
  // The iterator is dereferenced next, so a missing label has to end the test here.
  ASSERT_NE(label, commands.end());
  EXPECT_EQ(label->color, window_->theme().onAccent);
}

}  // namespace
}  // namespace scrollcap::ui
