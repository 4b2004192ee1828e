// Nesting of the closed lines of a shape: which line lies inside which, and
// which lines must be reversed so that outlines run counter-clockwise and the
// holes inside them clockwise (seen from +z). Capping and extrusion read it.
#pragma once
#include <vector>
#include "Geom/bitarray.h"

class ShapeHierarchy {
 public:
  // Lines to reverse; sized to the line count by New.
  BitArray reverse;

  ShapeHierarchy() = default;
  explicit ShapeHierarchy(int lines) { New(lines); }

  // Forgets everything and makes count top-level lines.
  void New(int count) {
    parent_.assign(count > 0 ? static_cast<size_t>(count) : 0, -1);
    reverse.SetSize(count > 0 ? count : 0);
    reverse.ClearAll();
  }
  int LineCount() const { return static_cast<int>(parent_.size()); }
  // The closest enclosing line, -1 at the top level (and for open lines).
  int Parent(int line) const { return Valid(line) ? parent_[line] : -1; }
  void SetParent(int line, int parent) {
    if (Valid(line) && (parent == -1 || (Valid(parent) && parent != line))) parent_[line] = parent;
  }
  // Number of enclosing lines: even for outlines, odd for holes.
  int Depth(int line) const {
    int depth = 0;
    for (int p = Parent(line); p >= 0 && depth <= LineCount(); p = Parent(p)) ++depth;
    return depth;
  }

 private:
  bool Valid(int line) const { return line >= 0 && line < LineCount(); }
  std::vector<int> parent_;
};
