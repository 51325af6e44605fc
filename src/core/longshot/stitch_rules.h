#pragma once
// Rules of the stitcher that several of its parts apply, each stated once.

namespace scrollcap {

// How deep a fixed header or footer is looked for, and the most rows a bar that stays in
// place inside the scrolling part may take: 28 % of the rows.
constexpr int deepestFixedRows(int rows) { return rows * 28 / 100; }

// The bodies a new body is compared with to find that it did not move: the last four kept.
inline constexpr int bodyHistory = 4;

// Below this many body rows between header and footer the whole frame is the body.
inline constexpr int shortestBody = 41;

}  // namespace scrollcap
