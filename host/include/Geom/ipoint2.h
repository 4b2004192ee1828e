// Integer screen points (pixels), as mouse input comes in.
#pragma once

class IPoint2 {
 public:
  int x = 0, y = 0;

  IPoint2() = default;
  constexpr IPoint2(int ax, int ay) : x(ax), y(ay) {}
  bool operator==(const IPoint2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const IPoint2& o) const { return !(*this == o); }
};
