/*
 * Pins down how a drawing over a picture is edited: the document of marks with its undo history,
 * the geometry that finds, resizes and constrains a mark, the handles and keys that adjust a
 * selected area, and the toolbox that starts new marks. The document is addressed by index, so its
 * tests replay adds, changes and undos on a fresh one and compare marks, selection and history
 * flags. The geometry functions give back a result instead of changing their input, so tables of
 * cases try them without a document, and a label names the rule that broke.
 */
#include "core/annotate/markup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/annotate/toolbox.h"

namespace scrollcap::annotate {
namespace {

mark shape(tool kind, std::vector<point> points, double width = 4) {
  mark m;
  m.kind = kind;
  m.points = std::move(points);
  m.width = width;
  return m;
}
mark numbered(double x, double y) { return shape(tool::number, {{x, y}}); }

// The marks as a user reads them: a letter for each, numbers with what they show.
std::string shown(const markup& doc) {
  std::string out;
  for (std::size_t i = 0; i < doc.marks().size(); ++i) {
    const mark& m = doc.marks()[i];
    if (!out.empty()) out += ' ';
    switch (m.kind) {
      // The number comes from the document by index and is not read from the mark, which is why
      // removing an earlier number changes what later ones show.
      case tool::number: out += "N" + std::to_string(doc.numberOf(i)); break;
      // The first corner tells a moved rectangle from an unmoved one: addRect puts it at x 0, and
      // moveFirst shifts it to 5, which shows as R'.
      case tool::rectangle: out += m.points[0].x == 0 ? "R" : "R'"; break;
      case tool::ellipse: out += "E"; break;
      default: out += "?";
    }
  }
  return out;
}

// The flags are compared as well as the marks, because a stray history step can leave the picture
// right. In "a new action drops what could be redone", the undo takes the rectangle away, the
// ellipse takes its place in the history, and the redo then finds nothing: "N1 E" with canRedo
// false.
TEST(Markup, EveryActionIsOneStepOfUndoAndRedo) {
  using action = std::function<void(markup&)>;
  const action addNumber = [](markup& d) { d.add(numbered(10, 10)); };
  const action addRect = [](markup& d) { d.add(shape(tool::rectangle, {{0, 0}, {20, 20}})); };
  const action addEllipse = [](markup& d) { d.add(shape(tool::ellipse, {{0, 0}, {20, 20}})); };
  const action undo = [](markup& d) { d.undo(); };
  const action redo = [](markup& d) { d.redo(); };
  // The changed copy goes in through replace, so the whole move is a single step for undo.
  const action moveFirst = [](markup& d) { d.replace(0, moved(d.marks()[0], 5, 0)); };
  // Puts back an equal mark. The undo that follows in the table must then take away the add
  // itself, leaving nothing drawn and canUndo false; a recorded no-op would leave the rectangle
  // standing.
  const action sameAgain = [](markup& d) { d.replace(0, d.marks()[0]); };
  const auto remove = [](std::size_t i) { return action([i](markup& d) { d.remove(i); }); };
  struct Case {
    const char* label;
    std::vector<action> actions;
    std::string after;
    bool canUndo, canRedo;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing drawn", {}, "", false, false},
      {"undo with nothing to undo", {undo, redo}, "", false, false},
      {"three adds", {addNumber, addRect, addNumber}, "N1 R N2", true, false},
      {"one undone", {addNumber, addRect, addNumber, undo}, "N1 R", true, true},
      {"undone and redone", {addNumber, addRect, addNumber, undo, undo, redo}, "N1 R", true, true},
      {"all undone", {addNumber, addRect, undo, undo, undo}, "", false, true},
      {"a removed number renumbers the rest", {addNumber, addNumber, addNumber, remove(0)}, "N1 N2", true, false},
      {"its undo numbers them as before", {addNumber, addRect, addNumber, addNumber, remove(2), undo}, "N1 R N2 N3",
       true, true},
      {"an undone number renumbers", {addNumber, addNumber, addRect, addNumber, undo}, "N1 N2 R", true, true},
      {"a new action drops what could be redone", {addNumber, addRect, undo, addEllipse, redo}, "N1 E", true, false},
      {"a move is one step", {addRect, moveFirst}, "R'", true, false},
      {"and undone", {addRect, moveFirst, undo}, "R", true, true},
      {"a change to the same is no step", {addRect, sameAgain, undo}, "", false, true},
      {"a remove out of range is no step", {addRect, remove(5), undo}, "", false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    markup doc;
    for (const action& a : c.actions) a(doc);
    EXPECT_EQ(shown(doc), c.after);
    EXPECT_EQ(doc.canUndo(), c.canUndo);
    EXPECT_EQ(doc.canRedo(), c.canRedo);
  }
}

TEST(Markup, AnAddedMarkIsSelectedAndUndoLeavesNothingSelected) {
  markup doc;
  doc.add(numbered(1, 1));
  doc.add(numbered(2, 2));
  EXPECT_EQ(doc.selected(), 1u);
  // An index past the end clears the selection instead of keeping the earlier one, which was 1.
  doc.select(7);
  EXPECT_EQ(doc.selected(), std::nullopt) << "no such mark";
  doc.select(0);
  // The undo takes away mark 1 while mark 0 is selected. Mark 0 survives, and still the selection
  // is dropped.
  doc.undo();
  EXPECT_EQ(doc.selected(), std::nullopt);
  doc.add(numbered(3, 3));
  // The selected mark is the one just added, at index 1. Removing mark 0 shifts it down to index
  // 0, so a selection kept as 1 would point past the end.
  doc.remove(0);
  EXPECT_EQ(doc.selected(), std::nullopt);
}

// With the tolerance of 2, a stroke is hit up to half its width beyond its centre line plus 2. At
// the default width 4 that is 4 pixels: for an edge at x 10, 6.5 is 3.5 away and hits, 5 is 5 away
// and misses. The marker of width 20 reaches 12, so 11 below its line still hits. Boxes may be
// given from either corner, as the first case does.
TEST(Markup, HitTestingFindsStrokesNotTheirInsides) {
  mark text = shape(tool::text, {{300, 300}});
  text.text = "标注测试";
  // Hit testing goes by this measured size, so it is set by hand here: the box runs from (300,
  // 300) to (396, 328), with (390, 320) inside it and (390, 340) 12 below.
  text.textWidth = 96, text.textHeight = 28;
  struct Case {
    const char* label;
    mark m;
    point p;
    bool hit;
  };
  // clang-format off
  const Case cases[] = {
      {"on a rectangle's edge", shape(tool::rectangle, {{110, 60}, {10, 10}}), {10, 30}, true},
      {"just beside it, within the tolerance", shape(tool::rectangle, {{10, 10}, {110, 60}}), {6.5, 30}, true},
      {"beyond the tolerance", shape(tool::rectangle, {{10, 10}, {110, 60}}), {5, 30}, false},
      {"inside a rectangle", shape(tool::rectangle, {{10, 10}, {110, 60}}), {60, 35}, false},
      {"a rectangle too small to have an inside", shape(tool::rectangle, {{10, 10}, {14, 14}}), {12, 12}, true},
      {"on an ellipse", shape(tool::ellipse, {{10, 10}, {110, 60}}), {110, 35}, true},
      {"on an ellipse's top", shape(tool::ellipse, {{10, 10}, {110, 60}}), {60, 11}, true},
      {"inside an ellipse", shape(tool::ellipse, {{10, 10}, {110, 60}}), {60, 35}, false},
      {"in an ellipse's box but off it", shape(tool::ellipse, {{10, 10}, {110, 60}}), {14, 14}, false},
      {"near a line", shape(tool::line, {{0, 0}, {100, 100}}), {50, 53}, true},
      {"off a line", shape(tool::line, {{0, 0}, {100, 100}}), {50, 60}, false},
      {"past a line's end", shape(tool::line, {{0, 0}, {100, 100}}), {106, 106}, false},
      {"on a pen's path", shape(tool::pen, {{0, 0}, {50, 0}, {50, 50}}), {51, 25}, true},
      {"inside a pen's corner", shape(tool::pen, {{0, 0}, {50, 0}, {50, 50}}), {25, 25}, false},
      {"a wide marker", shape(tool::marker, {{0, 0}, {100, 0}}, 20), {50, 11}, true},
      {"in a number", numbered(50, 50), {60, 50}, true},
      {"beside a number", numbered(50, 50), {70, 50}, false},
      {"in a mosaic", shape(tool::mosaic, {{200, 200}, {100, 100}}), {150, 150}, true},
      {"in the text's measured box", text, {390, 320}, true},
      {"below it", text, {390, 340}, false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(hits(c.m, c.p, 2), c.hit) << c.label;

  // Later marks lie on top. (50, 50) is in both the mosaic and the number, and the number wins
  // with index 1; (10, 10) is only in the mosaic.
  markup doc;
  doc.add(shape(tool::mosaic, {{0, 0}, {100, 100}}));
  doc.add(numbered(50, 50));
  EXPECT_EQ(doc.hit({50, 50}, 2), 1u) << "the topmost";
  EXPECT_EQ(doc.hit({10, 10}, 2), 0u);
  EXPECT_EQ(doc.hit({300, 300}, 2), std::nullopt);
}

// Handles of a box count clockwise from the top left corner: 1 is the top edge, 3 the right edge,
// 4 the bottom right corner.
TEST(Markup, HandlesResizeTheBoxOrMoveAnEnd) {
  const mark box = shape(tool::rectangle, {{10, 10}, {110, 60}});
  EXPECT_EQ(handleCount(box), 8);
  EXPECT_EQ(handlePoint(box, 3), (point{110, 35}));
  EXPECT_EQ(resized(box, 4, {200, 100}).points, (std::vector<point>{{10, 10}, {200, 100}}));
  // An edge handle follows the pointer along one axis: y goes from 10 to 30, and the pointer's x
  // of 0 is ignored.
  EXPECT_EQ(resized(box, 1, {0, 30}).points, (std::vector<point>{{10, 30}, {110, 60}})) << "the top edge only";
  // Dragged past the opposite corner the box turns over, and its points follow.
  EXPECT_EQ(bounds(resized(box, 0, {130, 80})), bounds(shape(tool::rectangle, {{110, 60}, {130, 80}})));

  const mark stroke = shape(tool::pen, {{0, 0}, {50, 100}, {100, 0}});
  // The bounds go from 100 by 100 to 200 by 50 with the top left corner fixed, so x doubles and y
  // halves: (50, 100) becomes (100, 50).
  EXPECT_EQ(resized(stroke, 4, {200, 50}).points, (std::vector<point>{{0, 0}, {100, 50}, {200, 0}})) << "scaled";

  const mark arrow = shape(tool::arrow, {{0, 0}, {100, 0}});
  EXPECT_EQ(handleCount(arrow), 2);
  // The handles of an arrow are its two points, so handle 1 moves the second and leaves the first.
  EXPECT_EQ(resized(arrow, 1, {100, 40}).points, (std::vector<point>{{0, 0}, {100, 40}}));
  EXPECT_EQ(handleCount(numbered(0, 0)), 0);
  // A number has no handles, and asking to resize it gives it back unchanged.
  EXPECT_EQ(resized(numbered(5, 5), 4, {90, 90}), numbered(5, 5));
}

TEST(Markup, ShiftKeepsSquaresCirclesAndEighthTurns) {
  // A line keeps its length as it turns to the nearest eighth.
  struct Case {
    tool kind;
    point to, expected;
  };
  // For boxes the longer side sets both, and each keeps its own direction: (30, -10) becomes (30,
  // -30). For lines, (100, 84) is 130.6 long; at 45 degrees that is 92.3 each way, rounded to (92,
  // 92). A pen's point passes through untouched.
  for (const Case& c : {Case{tool::rectangle, {30, -10}, {30, -30}}, Case{tool::ellipse, {-5, 40}, {-40, 40}},
                        Case{tool::mosaic, {20, 20}, {20, 20}}, Case{tool::line, {100, 84}, {92, 92}},
                        Case{tool::arrow, {100, 10}, {100, 0}}, Case{tool::line, {-3, -90}, {0, -90}},
                        Case{tool::pen, {13, 7}, {13, 7}}})
    EXPECT_EQ(constrained(c.kind, {0, 0}, c.to), c.expected) << static_cast<int>(c.kind);
}

// In nudged the first flag is Shift, which moves the right or bottom edge instead of the whole,
// and the second is Ctrl, which makes the step ten. A move stopped by the screen keeps the size,
// while shrinking stops at one pixel: a width of 5 less 10 gives 1. A left edge dragged to 350,
// past the right edge at 300, turns the rectangle over to 300–350.
TEST(Markup, TheSelectionIsAdjustedByHandlesAndArrowKeys) {
  const Rect screen{0, 0, 1920, 1080};
  const Rect r{100, 100, 300, 200};
  struct Case {
    const char* label;
    std::function<Rect()> change;
    Rect expected;
  };
  // clang-format off
  const Case cases[] = {
      {"bottom right handle", [&] { return resizedRect(r, 4, {400, 250}, screen); }, {100, 100, 400, 250}},
      {"left edge past the right", [&] { return resizedRect(r, 7, {350, 0}, screen); }, {300, 100, 350, 200}},
      {"a handle off the screen stops at its edge", [&] { return resizedRect(r, 0, {-50, -50}, screen); },
       {0, 0, 300, 200}},
      {"never thinner than a pixel", [&] { return resizedRect(r, 3, {100, 150}, screen); }, {100, 100, 101, 200}},
      {"an arrow key moves it by a pixel", [&] { return nudged(r, 1, 0, false, false, screen); }, {101, 100, 301, 200}},
      {"Ctrl moves it by ten", [&] { return nudged(r, 0, -1, false, true, screen); }, {100, 90, 300, 190}},
      {"Shift grows the right edge", [&] { return nudged(r, 1, 0, true, false, screen); }, {100, 100, 301, 200}},
      {"Shift shrinks the bottom edge", [&] { return nudged(r, 0, -1, true, true, screen); }, {100, 100, 300, 190}},
      {"it stops at the screen's edge", [&] { return nudged({0, 0, 50, 50}, -1, -1, false, true, screen); },
       {0, 0, 50, 50}},
      {"shrinking stops at a pixel", [&] { return nudged({0, 0, 5, 5}, -1, 0, true, true, screen); }, {0, 0, 1, 5}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(c.change(), c.expected) << c.label;
}

}  // namespace
}  // namespace scrollcap::annotate

namespace scrollcap::annotate {
namespace {

// Sizes are set for 96 DPI and scaled by dpi / 96: a rectangle's middle step of 4 becomes 6 at
// 144. The text size scales the same way but has its own step, so the arrow at width step 2 still
// gets 24 × 2 = 48.
TEST(Toolbox, MarksAreAsWideInThePictureAsOnTheScreen) {
  struct Case {
    unsigned dpi;
    tool kind;
    int step;
    double width, textSize;
  };
  // clang-format off
  const Case cases[] = {
      {96, tool::rectangle, 1, 4, 24},
      {144, tool::rectangle, 1, 6, 36},
      {192, tool::arrow, 2, 16, 48},
      {144, tool::marker, 0, 12, 36},
      {96, tool::mosaic, 1, 12, 24},
      {144, tool::blur, 1, 24, 36},
      {0, tool::line, 0, 2, 24},  // a DPI not known: as at 96
  };
  // clang-format on
  for (const Case& c : cases) {
    toolbox box(c.dpi);
    box.current = c.kind;
    box.widthStep = c.step;
    const mark m = box.begin({10, 20});
    EXPECT_DOUBLE_EQ(m.width, c.width) << c.dpi << " " << static_cast<int>(c.kind);
    EXPECT_DOUBLE_EQ(m.textSize, c.textSize);
    const bool path = c.kind == tool::marker;
    // A path begins with the pressed point alone and gathers more; the other tools here begin with
    // both points on the press, so that the second can be dragged.
    const std::vector<point> begun = path ? std::vector<point>{{10, 20}} : std::vector<point>{{10, 20}, {10, 20}};
    EXPECT_EQ(m.points, begun);
    EXPECT_EQ(m.colour, markColours[0]);
  }
  toolbox box;
  box.current = tool::number;
  box.colour = 4;
  EXPECT_EQ(box.begin({5, 5}).points.size(), 1u) << "a click places a number";
  // The toolbox holds an index into the colours, while the mark gets the colour itself.
  EXPECT_EQ(box.begin({5, 5}).colour, 0x1E88E5u);
}

// Steps run from 0 to 2 and start at 1. The result says whether anything changed: 3 more at the
// widest gives false, but -5 from there is cut off at 0 and gives true.
TEST(Toolbox, TheWheelStepsTheWidthOrTheTextSizeAndStopsAtTheEnds) {
  toolbox box;
  EXPECT_TRUE(box.wheel(1));
  EXPECT_EQ(box.widthStep, 2);
  EXPECT_FALSE(box.wheel(3)) << "held at the widest";
  EXPECT_TRUE(box.wheel(-5));
  EXPECT_EQ(box.widthStep, 0);
  box.current = tool::text;
  EXPECT_TRUE(box.wheel(1));
  EXPECT_EQ(box.textStep, 2);
  EXPECT_EQ(box.widthStep, 0) << "the text size, not the width";
}

TEST(Toolbox, EveryToolHasItsNameAndKey) {
  // Keys are found in either case. A key without a tool gives a null pointer, so these lines rely
  // on the tool being there.
  EXPECT_EQ(toolForKey('r')->kind, tool::rectangle);
  EXPECT_EQ(toolForKey('X')->name, "马赛克");
  EXPECT_EQ(toolForKey('n')->name, "序号");
  EXPECT_EQ(toolForKey('Q'), nullptr);
  EXPECT_EQ(toolForKey('1'), nullptr);
  std::string keys;
  for (const toolInfo& t : tools) keys += t.key;
  // Joining the keys also fixes the order and number of the tools, so adding or moving one has to
  // change this string.
  EXPECT_EQ(keys, "REALPMTNXB");
}

}  // namespace
}  // namespace scrollcap::annotate
