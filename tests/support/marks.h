#pragma once
// A mark as the editor makes one, for tests of what is drawn.
#include <cstdint>
#include <vector>

#include "core/annotate/markup.h"

namespace scrollcap::testing {

inline annotate::mark markOf(annotate::tool kind, std::vector<annotate::point> points, double width = 4,
                             std::uint32_t colour = 0x1E88E5) {
  annotate::mark m;
  m.kind = kind;
  m.points = std::move(points);
  m.width = width;
  m.colour = colour;
  return m;
}

}  // namespace scrollcap::testing
