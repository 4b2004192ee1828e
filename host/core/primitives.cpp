// Stand-in primitives of the headless host.
#include <algorithm>
#include <map>
#include <tuple>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "hostprims.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Vertices shared between patches (box edges, cylinder seams, sphere poles) are
// made once: positions are matched on a grid of 1e-4, or of a millionth of the
// primitive's size along the axis when that is coarser, so that the cells stay
// countable (and distinct corners distinct) for sizes up to what a float holds.
class VertexPool {
 public:
  VertexPool(MNMesh& mm, const Point3& extent)
      : mm_(mm), step_{Step(extent.x), Step(extent.y), Step(extent.z)} {}
  int Get(const Point3& p) {
    auto key = std::make_tuple(Cell(p.x, step_[0]), Cell(p.y, step_[1]), Cell(p.z, step_[2]));
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    int v = mm_.NewVert(p);
    index_.emplace(key, v);
    return v;
  }
  // A face over the distinct corners; collapsed corners (poles) give triangles or nothing.
  void Face(std::vector<int> corners) {
    std::vector<int> distinct;
    for (int c : corners)
      if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    if (distinct.size() < 3) return;
    int f = mm_.CreateFace(static_cast<int>(distinct.size()), distinct.data());
    if (f >= 0) mm_.F(f)->smGroup = 1;
  }

 private:
  static double Step(float extent) { return std::max(1e-4, std::fabs(static_cast<double>(extent)) * 1e-6); }
  // Coordinates lie within the primitive's size, so a cell number stays within a few million.
  static long long Cell(float v, double step) { return std::llround(static_cast<double>(v) / step); }

  MNMesh& mm_;
  double step_[3];
  std::map<std::tuple<long long, long long, long long>, int> index_;
};

bool Representable(std::initializer_list<float> extents) {
  for (float e : extents)
    if (!std::isfinite(e)) return false;
  return true;
}

// Grid of vertices over a parametric patch, faces as quads.
template <typename F>
void AddGrid(VertexPool& pool, int nu, int nv, F point) {
  std::vector<int> ids;
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) ids.push_back(pool.Get(point(float(i) / nu, float(j) / nv)));
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      int a = j * (nu + 1) + i;
      pool.Face({ids[a], ids[a + 1], ids[a + nu + 2], ids[a + nu + 1]});
    }
}

// The angle of a fraction u of a turn. The seam's last column (u = 1) is its first, so that
// both are the very same floats and meet in one vertex at any size.
float AroundAngle(float u) { return u >= 1.0f ? 0.0f : 2 * kPi * u; }

PolyObject* Finish(PolyObject* obj) {
  MNMesh& mm = obj->mm;
  mm.FillInMesh();
  mm.SetMapNum(2);
  mm.InitMap(1);
  return obj;
}

}  // namespace

PolyObject* MakeBoxObject(float length, float width, float height, int ls, int ws, int hs) {
  ls = std::clamp(ls, 1, kMaxGridSegments), ws = std::clamp(ws, 1, kMaxGridSegments), hs = std::clamp(hs, 1, kMaxGridSegments);
  auto* obj = CreateEditablePolyObject();
  if (!Representable({length, width, height})) return Finish(obj);
  VertexPool pool(obj->mm, Point3(width, length, height));
  float x0 = -width / 2, y0 = -length / 2;
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  // bottom (facing -z), top (+z), then the four sides, each an outward-facing grid
  AddGrid(pool, ws, ls, [&](float u, float v) { return Point3(lerp(x0, -x0, u), lerp(-y0, y0, v), 0.0f); });
  AddGrid(pool, ws, ls, [&](float u, float v) { return Point3(lerp(x0, -x0, u), lerp(y0, -y0, v), height); });
  AddGrid(pool, ws, hs, [&](float u, float v) { return Point3(lerp(x0, -x0, u), y0, lerp(0.0f, height, v)); });
  AddGrid(pool, ls, hs, [&](float u, float v) { return Point3(-x0, lerp(y0, -y0, u), lerp(0.0f, height, v)); });
  AddGrid(pool, ws, hs, [&](float u, float v) { return Point3(lerp(-x0, x0, u), -y0, lerp(0.0f, height, v)); });
  AddGrid(pool, ls, hs, [&](float u, float v) { return Point3(x0, lerp(-y0, y0, u), lerp(0.0f, height, v)); });
  return Finish(obj);
}

PolyObject* MakePlaneObject(float length, float width, int ls, int ws) {
  ls = std::clamp(ls, 1, kMaxGridSegments), ws = std::clamp(ws, 1, kMaxGridSegments);
  auto* obj = CreateEditablePolyObject();
  if (!Representable({length, width})) return Finish(obj);
  VertexPool pool(obj->mm, Point3(width, length, 0.0f));
  AddGrid(pool, ws, ls, [&](float u, float v) {
    return Point3(-width / 2 + width * u, -length / 2 + length * v, 0.0f);
  });
  return Finish(obj);
}

PolyObject* MakeCylinderObject(float radius, float height, int sides, int hs) {
  sides = std::clamp(sides, 3, kMaxRoundSegments), hs = std::clamp(hs, 1, kMaxGridSegments);
  auto* obj = CreateEditablePolyObject();
  if (!Representable({2.0f * radius, height})) return Finish(obj);
  VertexPool pool(obj->mm, Point3(2.0f * radius, 2.0f * radius, height));
  AddGrid(pool, sides, hs, [&](float u, float v) {
    float a = AroundAngle(u);
    return Point3(radius * std::cos(a), radius * std::sin(a), height * v);
  });
  // Caps as n-gons over the ring vertices, computed as the grid computes them.
  std::vector<int> bottom, top;
  auto ring = [&](int i, float z) {
    float a = AroundAngle(float(i) / sides);
    return pool.Get(Point3(radius * std::cos(a), radius * std::sin(a), z));
  };
  for (int i = sides; i > 0; --i) bottom.push_back(ring(i, 0.0f));
  for (int i = 0; i < sides; ++i) top.push_back(ring(i, height));
  pool.Face(bottom);
  pool.Face(top);
  return Finish(obj);
}

PolyObject* MakeSphereObject(float radius, int segments) {
  segments = std::clamp(segments, 4, kMaxRoundSegments);
  int rings = segments / 2;
  auto* obj = CreateEditablePolyObject();
  if (!Representable({2.0f * radius})) return Finish(obj);
  VertexPool pool(obj->mm, Point3(2.0f * radius, 2.0f * radius, 2.0f * radius));
  AddGrid(pool, segments, rings, [&](float u, float v) {
    float a = AroundAngle(u), b = kPi * v;
    return Point3(radius * std::sin(b) * std::cos(a), radius * std::sin(b) * std::sin(a), -radius * std::cos(b));
  });
  return Finish(obj);
}

namespace {
SplineShape* ShapeFromKnots(const std::vector<SplineKnot>& knots) {
  auto* obj = new SplineShape();
  Spline3D* s = obj->shape.NewSpline();
  for (const SplineKnot& k : knots) s->AddKnot(k);
  s->SetClosed();
  s->ComputeBezPoints();
  obj->shape.UpdateSels();
  obj->shape.InvalidateGeomCache();
  return obj;
}
}  // namespace

SplineShape* MakeRectangleShape(float length, float width) {
  float x = width / 2, y = length / 2;
  std::vector<SplineKnot> knots;
  for (Point3 p : {Point3(-x, -y, 0.0f), Point3(x, -y, 0.0f), Point3(x, y, 0.0f), Point3(-x, y, 0.0f)})
    knots.emplace_back(KTYPE_CORNER, LTYPE_LINE, p, p, p);
  return ShapeFromKnots(knots);
}

SplineShape* MakeCircleShape(float radius) {
  // Four Bezier knots with the usual circle handle length.
  const float h = radius * 0.5517861843f;
  std::vector<SplineKnot> knots;
  for (int i = 0; i < 4; ++i) {
    float a = kPi / 2 * i;
    Point3 p(radius * std::cos(a), radius * std::sin(a), 0.0f);
    Point3 tangent(-std::sin(a), std::cos(a), 0.0f);
    knots.emplace_back(KTYPE_BEZIER, LTYPE_CURVE, p, p - tangent * h, p + tangent * h);
  }
  return ShapeFromKnots(knots);
}
