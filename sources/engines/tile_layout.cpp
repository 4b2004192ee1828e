// The roof is cleaned of walls, its ridge lines are collected while the slopes still touch,
// and each slope is cut out and tiled on its own: columns are the cuts of vertical planes
// spaced along the eave through a sheet that covers the slope, rows run up each column, and
// every tile is set on the slope by four downward rays near its corners. A tile whose rays
// do not all find the slope hangs over its border and is intersected with the slope's solid.
//
// The same prepared tile serves every placement: its vertices are written straight into a
// working mesh of the same topology, so no placement copies or transforms a mesh back.
#include "engines/tile_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engines/finite.h"
#include "engines/tile_geometry.h"
#include "Geom/matrix3.h"
#include "util/bit_scan.h"
#include "engines/mesh_query.h"

namespace bvn {

namespace {

constexpr float kQuarterTurnCw = -1.5707964f;
constexpr float kWallNormalZ = 0.001f;
constexpr float kAutoSmoothAngle = 0.5235988f;
constexpr double kCoplanarAngle = 0.0017453292519943296;
constexpr float kColumnPlaneTolerance = 0.0001f;
// A slope whose normal leans less than this from +z has no eave direction of its own.
constexpr float kFlatSlopeLean = 1.0e-4f;

Point3 RightOf(const Point3& flatDir) { return VectorTransform(flatDir, RotateZMatrix(kQuarterTurnCw)); }

// A polyline measured by length: the column, eave and ridge lines are made of straight
// edges, so a point at a fraction of the length is found by walking the segments.
class Polyline {
 public:
  explicit Polyline(std::vector<Point3> points) : p_(std::move(points)) {
    cum_.assign(p_.size(), 0.0f);
    for (size_t i = 1; i < p_.size(); ++i) cum_[i] = cum_[i - 1] + (p_[i] - p_[i - 1]).Length();
  }
  float Length() const { return cum_.empty() ? 0.0f : cum_.back(); }
  const std::vector<Point3>& Points() const { return p_; }
  void Reverse() { *this = Polyline(std::vector<Point3>(p_.rbegin(), p_.rend())); }
  // At a fraction of the length, clamped to the ends.
  Point3 At(float u) const {
    size_t i = Segment(u);
    float s0 = cum_[i], s1 = cum_[i + 1];
    float t = s1 > s0 ? (std::clamp(u, 0.0f, 1.0f) * Length() - s0) / (s1 - s0) : 0.0f;
    return p_[i] + (p_[i + 1] - p_[i]) * std::clamp(t, 0.0f, 1.0f);
  }
  // Unit direction of the segment at a fraction of the length.
  Point3 Tangent(float u) const {
    size_t i = Segment(u);
    return Normalize(p_[i + 1] - p_[i]);
  }

 private:
  size_t Segment(float u) const {
    float s = std::clamp(u, 0.0f, 1.0f) * Length();
    size_t i = 0;
    while (i + 2 < p_.size() && (cum_[i + 1] < s || cum_[i + 1] <= cum_[i])) ++i;
    return i;
  }
  std::vector<Point3> p_;
  std::vector<float> cum_;
};

// One tile role, prepared once, with a working mesh its placements are written into.
struct PreparedTile {
  MNMesh shape;  // the prepared tile around its own origin
  MNMesh work;   // same topology; positions of the current placement
  Box3 box;
  bool present = false;

  void Prepare(const MNMesh* source, bool alignY, float scale) {
    if (!source) return;
    shape = *source;
    PrepareTileMesh(shape, alignY, scale);
    present = shape.numf > 0;
    box = shape.getBoundingBox();
    work = shape;
  }
  MNMesh& Place(const Matrix3& tm) {
    for (int i = 0; i < shape.numv; ++i) work.v[i].p = shape.v[i].p * tm;
    return work;
  }
};

struct Tiles {
  PreparedTile cap, pan, eave, drip, ridge;
  Point3 size;  // box size of the prepared cap tile
  float pitch = 0, capStep = 0, panStep = 0, capLift = 0, eaveStep = 0, dripStep = 0;
};

Point3 BoxSize(const Box3& b) { return b.IsEmpty() ? Point3(0.0f, 0.0f, 0.0f) : b.Max() - b.Min(); }

// Tile preparation and the working quantities the layout steps by.
void SetUp(const TileMeshes& in, const TileParams& p, Tiles& t) {
  t.cap.Prepare(in.cap, true, p.scale);
  t.size = BoxSize(t.cap.box);
  const float keepH = 1.0f - p.embedH / 100.0f, keepV = 1.0f - p.embedV / 100.0f;
  t.pitch = t.size.x * keepH;
  t.capStep = t.size.y * keepV;
  t.capLift = t.size.z * p.capOfs / 100.0f;
  if (p.hshaped) {
    t.pitch /= 2.0f;
    return;
  }
  t.pan.Prepare(in.pan, true, p.scale);
  if (t.pan.present) {
    Point3 panSize = BoxSize(t.pan.box);
    t.panStep = panSize.y * keepV;
    t.pitch = (t.pitch + panSize.x * keepH) / 2.0f;
  }
  t.eave.Prepare(in.eave, false, p.scale);
  if (t.eave.present) t.eaveStep = t.eave.box.Max().y * keepV;
  t.drip.Prepare(in.drip, false, p.scale);
  if (t.drip.present) t.dripStep = t.drip.box.Max().y * keepV;
}

// Walls and downward faces go; faces without a smoothing group are grouped by a 30 degree
// crease so that every slope has a group.
void CleanRoof(MNMesh& roof) {
  roof.FillInMesh();
  roof.ClearFFlags(MN_USER);
  for (int i = 0; i < roof.numf; ++i)
    if (!roof.f[i].GetFlag(MN_DEAD) && roof.GetFaceNormal(i, true).z < kWallNormalZ) roof.f[i].SetFlag(MN_USER);
  roof.DeleteFlaggedFaces(MN_USER);
  roof.CollapseDeadStructs();
  roof.FillInMesh();
  roof.ClearFFlags(MN_SEL);
  bool ungrouped = false;
  for (int i = 0; i < roof.numf; ++i)
    if (roof.f[i].smGroup == 0) {
      roof.f[i].SetFlag(MN_SEL);
      ungrouped = true;
    }
  if (ungrouped) roof.AutoSmooth(kAutoSmoothAngle, true, true);
  roof.ClearFFlags(MN_SEL);
}

std::vector<DWORD> SmoothingGroups(const MNMesh& roof) {
  std::set<DWORD> groups;
  for (int i = 0; i < roof.numf; ++i)
    if (!roof.f[i].GetFlag(MN_DEAD)) groups.insert(roof.f[i].smGroup);
  return {groups.begin(), groups.end()};
}

// Every edge between faces of two different groups, as runs, pair by pair in group order.
std::vector<Polyline> RidgeLines(const MNMesh& roof, const std::vector<DWORD>& groups) {
  std::map<std::pair<size_t, size_t>, BitArray> byPair;
  auto rank = [&](DWORD g) { return size_t(std::lower_bound(groups.begin(), groups.end(), g) - groups.begin()); };
  for (int i = 0; i < roof.nume; ++i) {
    const MNEdge& ed = roof.e[i];
    if (ed.GetFlag(MN_DEAD) || ed.f1 < 0 || ed.f2 < 0) continue;
    size_t a = rank(roof.f[ed.f1].smGroup), b = rank(roof.f[ed.f2].smGroup);
    if (a == b) continue;
    BitArray& set = byPair[{std::min(a, b), std::max(a, b)}];
    if (set.GetSize() == 0) set.SetSize(roof.nume);
    set.Set(i);
  }
  std::vector<Polyline> lines;
  for (auto& [pair, edges] : byPair)
    for (auto& run : EdgeRuns(roof, edges)) lines.emplace_back(std::move(run));
  return lines;
}

// Every smoothing group becomes an element of its own, and every element a mesh of its own.
std::vector<MNMesh> CutOutSlopes(MNMesh& roof, const std::vector<DWORD>& groups) {
  for (DWORD g : groups) {
    for (int i = 0; i < roof.numf; ++i) roof.f[i].SetFlag(MN_USER, roof.f[i].smGroup == g);
    roof.DetachFaces(MN_USER);
  }
  roof.ClearFFlags(MN_USER);
  std::vector<MNMesh> slopes;
  for (int seed = 0; seed < roof.numf; ++seed) {
    if (roof.f[seed].GetFlag(MN_DEAD)) continue;
    BitArray element;
    roof.ElementFromFace(seed, element);
    for (int i = 0; i < roof.numf; ++i) roof.f[i].SetFlag(MN_USER, element[i]);
    MNMesh slope;
    roof.DetachElementToObject(slope, MN_USER, true);
    slope.ClearFFlags(MN_USER);
    slopes.push_back(std::move(slope));
  }
  roof.ClearAndFree();
  return slopes;
}

// Faces within 0.1 degree of each other become one face.
void MergeCoplanarFaces(MNMesh& slope) {
  slope.FillInMesh();
  for (int i = 0; i < slope.nume; ++i) {
    const MNEdge& ed = slope.e[i];
    if (ed.GetFlag(MN_DEAD) || ed.f1 < 0 || ed.f2 < 0 || ed.f1 == ed.f2) continue;
    if (double(slope.EdgeAngle(i)) < kCoplanarAngle) slope.RemoveEdge(i);
  }
  slope.CollapseDeadStructs();
  slope.FillInMesh();
}

struct SlopeSheet {
  MNMesh sheet;                  // the slope, widened where its sides lean inwards
  std::vector<Point3> eave;      // the eave line
  bool usable = false;
};

// The side chains (open edges that are neither eave nor top) lean in or out as they rise;
// where the top end lies beyond the low end, the sheet's side moves out so columns cut
// through the whole height of the slope.
bool PushSidesOut(const MNMesh& slope, MNMesh& sheet, const BitArray& eave, const BitArray& top) {
  BitArray sides = OpenEdgeSet(slope) & ~(eave | top);
  int first = bvn::NextSet(sides, 0);
  if (first < 0) return false;
  BitArray one(slope.nume);
  one.Set(first);
  while (true) {
    BitArray grown = EdgesTouchingVerts(slope, VertsOfEdges(slope, one)) & sides;
    if (grown == one) break;
    one = grown;
  }
  bool pushed = false;
  for (const BitArray& chain : {one, sides & ~one}) {
    if (chain.IsEmpty()) continue;
    BitArray verts = VertsOfEdges(slope, chain);
    int lowest = -1, highest = -1;
    for (int v = bvn::NextSet(verts, 0); v >= 0; v = bvn::NextSet(verts, v + 1)) {
      if (lowest < 0 || slope.P(v).z < slope.P(lowest).z) lowest = v;
      if (highest < 0 || slope.P(v).z > slope.P(highest).z) highest = v;
    }
    int neighbour = -1;
    std::vector<int> others;
    for (int e : EdgesAtVertices(slope)[static_cast<size_t>(lowest)])
      if (!chain[e]) others.push_back(slope.e[e].OtherVert(lowest));
    std::sort(others.begin(), others.end());
    for (int v : others)
      if (v != lowest) {
        neighbour = v;
        break;
      }
    if (neighbour < 0) continue;
    Point3 dirx = Normalize(slope.P(lowest) - slope.P(neighbour));
    Point3 dirz(0.0f, 0.0f, 1.0f);
    Point3 diry = dirz ^ dirx;
    Matrix3 tm(dirx, diry, dirz, slope.P(lowest));
    Point3 beyond = slope.P(highest) * Inverse(tm);
    if (beyond.x > 0.0f) {
      for (int v = bvn::NextSet(verts, 0); v >= 0; v = bvn::NextSet(verts, v + 1)) sheet.P(v) += dirx * beyond.x;
      pushed = true;
    }
  }
  return pushed;
}

// The longest open edge that is level, as the eave of a flat slope; -1 when none is.
int LongestLevelEdge(const MNMesh& slope) {
  int best = -1;
  float bestLength = 0.0f;
  BitArray open = OpenEdgeSet(slope);
  for (int i = bvn::NextSet(open, 0); i >= 0; i = bvn::NextSet(open, i + 1)) {
    Point3 a = slope.P(slope.e[i].v1), b = slope.P(slope.e[i].v2);
    float length = (b - a).Length();
    if (std::fabs(b.z - a.z) > 1.0e-4f * std::max(length, 1.0f)) continue;
    if (length > bestLength) {
      bestLength = length;
      best = i;
    }
  }
  return best;
}

// A one-face slope is covered by the rectangle around it in its own plane, eave at the
// bottom. A flat face has no downhill: its eave runs along its longest level border edge.
bool SingleFaceSheet(const MNMesh& slope, SlopeSheet& out) {
  Point3 dirz = FaceNormal(slope, 0, true);
  Point3 dirx = Point3(0.0f, 0.0f, 1.0f) ^ dirz;
  Point3 origin;
  if (dirx.Length() > kFlatSlopeLean) {
    dirx = Normalize(dirx);
    int lowest = 0;
    for (int j = 1; j < slope.f[0].deg; ++j)
      if (slope.P(slope.f[0].vtx[j]).z < slope.P(slope.f[0].vtx[lowest]).z) lowest = j;
    origin = slope.P(slope.f[0].vtx[lowest]);
  } else {
    int edge = LongestLevelEdge(slope);
    if (edge < 0) return false;
    origin = slope.P(slope.e[edge].v1);
    dirx = FlatNormal(slope.P(slope.e[edge].v2) - origin);
    dirz = Point3(0.0f, 0.0f, 1.0f);
    Point3 centre = FaceCenter(slope, 0);
    if (((centre - origin) % (dirz ^ dirx)) < 0.0f) dirx = -dirx;  // the face lies uphill of its eave
  }
  Point3 diry = dirz ^ dirx;
  Matrix3 tm(dirx, diry, dirz, origin);
  Matrix3 toLocal = Inverse(tm);
  Box3 bd = BoundingBox(slope, &toLocal);
  const Point3 lo = bd.Min(), hi = bd.Max();
  out.eave = {Point3(lo.x, lo.y, 0.0f) * tm, Point3(hi.x, lo.y, 0.0f) * tm};
  out.sheet.ClearAndFree();
  out.sheet.NewVert(Point3(lo.x, lo.y, 0.0f) * tm);
  out.sheet.NewVert(Point3(hi.x, lo.y, 0.0f) * tm);
  out.sheet.NewVert(Point3(hi.x, hi.y, 0.0f) * tm);
  out.sheet.NewVert(Point3(lo.x, hi.y, 0.0f) * tm);
  out.sheet.NewQuad(0, 1, 2, 3);
  out.sheet.FillInMesh();
  return true;
}

SlopeSheet MakeSheet(MNMesh& slope, const BitArray& eave) {
  SlopeSheet out;
  if (slope.numf == 1) {
    out.usable = SingleFaceSheet(slope, out);
    return out;
  }
  out.sheet = slope;
  std::vector<std::vector<Point3>> eaveRuns = EdgeRuns(slope, eave);
  BitArray top = FindEdgeChain(slope, true);
  if (!eave.IsEmpty() && !top.IsEmpty() && PushSidesOut(slope, out.sheet, eave, top))
    eaveRuns = EdgeRuns(out.sheet, eave);
  if (eaveRuns.size() != 1) return out;
  out.eave = eaveRuns[0];
  out.usable = true;
  return out;
}

// The tiling of one slope.
class SlopeTiler {
 public:
  SlopeTiler(MNMesh& slope, MNMesh& result, Tiles& tiles, const TileParams& p, TileReport& report)
      : slope_(slope), result_(result), t_(tiles), p_(p), report_(report) {}

  // False when the slope gets no tiles.
  bool Run(const std::function<void(float)>& progress) {
    MergeCoplanarFaces(slope_);
    if (slope_.numf == 0) return false;
    BitArray eave = EaveChain();
    solid_ = BuildSlopeSolid(slope_, 3.0f * t_.size.z, t_.size.z, eave);
    SlopeSheet sheet = MakeSheet(slope_, eave);
    if (!sheet.usable || sheet.eave.size() < 2) return false;
    Polyline eaveLine(sheet.eave);
    Point3 along = FlatNormal(sheet.eave.back() - sheet.eave.front());
    if (along.Length() == 0.0f || !(eaveLine.Length() > 0.0f) || !(t_.pitch > 0.0f)) return false;
    std::vector<Polyline> columns = Columns(sheet.sheet, eaveLine, along);
    for (size_t c = 0; c < columns.size(); ++c) {
      LayColumn(int(c), columns[c]);
      if (progress) progress(float(c + 1) / float(columns.size()));
    }
    return true;
  }

 private:
  std::vector<Polyline> Columns(MNMesh& sheet, const Polyline& eave, const Point3& along) {
    const float length = eave.Length();
    const double count = std::floor(double(length) / double(t_.pitch));
    std::vector<Polyline> columns;
    if (count > 1.0e6) return columns;  // a pitch far too small for the roof
    const int n = int(count);
    const float margin = (length - t_.pitch * float(n)) / 2.0f;
    std::vector<Point3> planes;
    for (int i = 0; i <= n; ++i) planes.push_back(eave.At((margin + t_.pitch * float(i)) / length));
    RemoveEdgesOnPlanes(along, planes);
    for (const Point3& at : planes) {
      sheet.ClearEFlags(MN_SEL);
      Point3 plane = along;
      sheet.Slice(plane, along % at, 0.0f, false, false, false, MN_SEL, TRIANGULATION_ENHANCED_2024);
      BitArray cut;
      sheet.getEdgesByFlag(cut, MN_SEL);
      std::vector<std::vector<Point3>> runs = EdgeRuns(sheet, cut);
      if (runs.size() != 1) continue;
      Polyline column(std::move(runs[0]));
      if (PointToPolyline(column.Points().front(), eave.Points()) > PointToPolyline(column.Points().back(), eave.Points()))
        column.Reverse();
      columns.push_back(std::move(column));
    }
    return columns;
  }

  // Slope edges lying in a column plane would split the probes' faces along the column.
  void RemoveEdgesOnPlanes(const Point3& normal, const std::vector<Point3>& planes) {
    bool removed = false;
    for (const Point3& at : planes) {
      const float offset = normal % at;
      for (int i = 0; i < slope_.nume; ++i) {
        const MNEdge& ed = slope_.e[i];
        if (ed.GetFlag(MN_DEAD)) continue;
        if (std::fabs(normal % slope_.P(ed.v1) - offset) <= kColumnPlaneTolerance &&
            std::fabs(normal % slope_.P(ed.v2) - offset) <= kColumnPlaneTolerance) {
          slope_.RemoveEdge(i);
          removed |= slope_.e[i].GetFlag(MN_DEAD) != 0;
        }
      }
    }
    if (removed) {
      slope_.CollapseDeadStructs();
      slope_.FillInMesh();
    }
  }

  bool IsFlat() const {
    if (slope_.numf != 1) return false;
    Point3 n = slope_.GetFaceNormal(0, true);
    return (Point3(0.0f, 0.0f, 1.0f) ^ n).Length() <= kFlatSlopeLean;
  }

  // A flat slope's lowest edge is any edge: its eave is the one its sheet is laid from.
  BitArray EaveChain() {
    if (!IsFlat()) return FindEdgeChain(slope_, false);
    BitArray eave(slope_.nume);
    int edge = LongestLevelEdge(slope_);
    if (edge >= 0) eave.Set(edge);
    return eave;
  }

  static float PointToPolyline(const Point3& p, const std::vector<Point3>& line) {
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      Point3 a = line[i], d = line[i + 1] - a;
      float len2 = d % d;
      float t = len2 > 0.0f ? std::clamp(((p - a) % d) / len2, 0.0f, 1.0f) : 0.0f;
      best = std::min(best, (p - (a + d * t)).Length());
    }
    if (line.size() == 1) best = (p - line[0]).Length();
    return best;
  }

  void LayColumn(int c, const Polyline& column) {
    const bool panColumn = c % 2 == 0;
    const bool withPan = t_.pan.present;
    const float step = panColumn && withPan ? t_.panStep : t_.capStep;
    const float length = column.Length();
    if (!(step > 0.0f) || !(length > 0.0f)) return;
    const float rows = length / step;
    if (rows > 1.0e6f) return;
    for (int r = 0; float(r) < rows + 1.0f; ++r) {
      if (p_.hshaped && (c % 2) == (r % 2)) continue;
      PreparedTile* tile = &t_.cap;
      if (panColumn) {
        if (withPan) tile = &t_.pan;
        if (r == 0 && t_.drip.present) tile = &t_.drip;
      } else if (r == 0 && t_.eave.present) {
        tile = &t_.eave;
      }
      float u = float(r) * step / length;
      if (r > 0 && !panColumn && t_.eave.present) u = (float(r - 1) * step + t_.eaveStep) / length;
      if (r > 0 && panColumn && withPan && t_.drip.present) u = (float(r - 1) * step + t_.dripStep) / length;
      Place(*tile, TileFrame(column, u, r, !(panColumn && withPan)));
    }
  }

  bool Probe(const Point3& from, Point3& hit) const {
    float at;
    Point3 normal;
    Ray down(from, Point3(0.0f, 0.0f, -1.0f));
    if (!Queried(slope_).IntersectRay(down, at, normal)) return false;
    hit = from + Point3(0.0f, 0.0f, -1.0f) * at;
    return true;
  }

  // The widest pair of hits across a k by k grid of downward rays: rows along `outer`,
  // scans along `inner` from both ends. False when no row has two hits apart.
  bool GridDirection(const Point3& pos, const Point3& inner, const Point3& outer, const Point3& lift, int k,
                     Point3& dir) const {
    float best = 0.001f;
    bool found = false;
    for (int j = 1; j < k; ++j) {
      Point3 first, second;
      bool a = false, b = false;
      for (int i = 1; i < k && !a; ++i) a = Probe(pos + inner * float(i) + outer * float(j) + lift, first);
      for (int i = k - 1; i >= 1 && !b; --i) b = Probe(pos + inner * float(i) + outer * float(j) + lift, second);
      if (!a || !b) continue;
      float d = (second - first).Length();
      if (d > best) {
        best = d;
        dir = Normalize(second - first);
        found = true;
      }
    }
    return found;
  }

  struct Frame {
    Matrix3 tm;
    bool whole;  // every probe found the slope
  };

  Frame TileFrame(const Polyline& column, float u, int row, bool lifted) {
    const float length = column.Length();
    Point3 pos = column.At(std::clamp(u, 0.001f, 0.999f));
    Point3 diry = column.Tangent(std::clamp(u, 0.001f, 0.999f));
    if (u >= 0.999f) pos += diry * (u - 0.999f) * length;
    Point3 dirx = RightOf(FlatNormal(diry));
    Point3 dirz = dirx ^ diry;
    const Point3& size = t_.size;
    const Point3 xx2 = dirx * size.x / 2.0f, yy = diry * size.y;
    const Point3 xofs = dirx * size.x * 0.05f, yofs = diry * size.y * 0.05f;
    const Point3 zofs(0.0f, 0.0f, size.Length());
    const Point3 probes[4] = {pos + yofs - (xx2 - xofs) + zofs, pos + yofs + (xx2 - xofs) + zofs,
                             pos + (yy - yofs) - (xx2 - xofs) + zofs, pos + (yy - yofs) + (xx2 - xofs) + zofs};
    Point3 hit[4];
    bool res[4];
    for (int k = 0; k < 4; ++k) res[k] = Probe(probes[k], hit[k]);
    const bool whole = res[0] && res[1] && res[2] && res[3];
    if (whole) {
      dirx = Normalize(hit[1] - hit[0]);
      Point3 mid = (hit[0] + hit[1]) / 2.0f;
      diry = Normalize((hit[2] + hit[3]) / 2.0f - mid);
      pos = mid - yofs;
      dirz = dirx ^ diry;
    } else {
      const int k = row == 0 ? 30 : 10;
      const Point3 xstep = dirx * size.x / float(k), ystep = diry * size.y / float(k);
      Point3 newx = dirx, newy = diry;
      if (res[0] && res[1]) newx = Normalize(hit[1] - hit[0]);
      else if (res[2] && res[3]) newx = Normalize(hit[3] - hit[2]);
      else GridDirection(pos, xstep, ystep, zofs, k, newx);
      if (res[0] && res[2]) newy = Normalize(hit[2] - hit[0]);
      else if (res[1] && res[3]) newy = Normalize(hit[3] - hit[1]);
      else GridDirection(pos, ystep, xstep, zofs, k, newy);
      dirx = newx;
      diry = newy;
      dirz = dirx ^ diry;
    }
    if (lifted) pos += dirz * t_.capLift;
    return {Matrix3(dirx, diry, dirz, pos), whole};
  }

  void Place(PreparedTile& tile, const Frame& frame) {
    MNMesh& placed = tile.Place(frame.tm);
    if (frame.whole) {
      result_ += placed;
      ++report_.tiles;
      return;
    }
    MNMesh clipped;
    if (clipped.MakeBoolean(placed, solid_, MESHBOOL_INTERSECTION)) {
      if (clipped.numf > 0) {
        result_ += clipped;
        ++report_.clippedTiles;
      } else {
        ++report_.droppedTiles;
      }
      return;
    }
    // The cut could not be made (the slope's solid or the tile is not a closed surface):
    // the tile goes on whole rather than being lost.
    result_ += placed;
    ++report_.unclippedTiles;
  }

  MNMesh& slope_;
  MNMesh& result_;
  Tiles& t_;
  const TileParams& p_;
  TileReport& report_;
  MNMesh solid_;
};

void LayRidges(const std::vector<Polyline>& lines, const TileMeshes& in, const TileParams& p, MNMesh& result,
               TileReport& report) {
  if (!in.ridge || lines.empty()) return;
  PreparedTile ridge;
  ridge.Prepare(in.ridge, true, p.scale);
  if (!ridge.present) return;
  const Point3 size = BoxSize(ridge.box);
  const float embed = p.ridgeSmth ? 0.0f : p.ridgeEmb;
  const float step = size.y * (1.0f - embed / 100.0f);
  const float lift = size.z * p.ridgeOfs / 100.0f;
  if (!(step > 0.0f)) return;
  for (const Polyline& line : lines) {
    const float length = line.Length();
    if (!(length > 0.0f) || length / step > 1.0e6f) continue;
    const int n = int(std::ceil(length / step));
    const float stretch = length / (step * float(n));
    Spline3D spline = PolylineSpline(line.Points());
    for (int k = 0; k < n; ++k) {
      if (p.ridgeSmth) {
        MNMesh bent = ridge.shape;
        for (int i = 0; i < bent.numv; ++i) {
          const Point3 q = ridge.shape.v[i].p;
          bent.v[i].p = BendAlongSpline(
              Point3(q.x, q.y * stretch + float(k) * step * stretch, q.z + lift), spline);
        }
        result += bent;
      } else {
        const float u = float(k) / float(n);
        Point3 pos = line.At(u);
        Point3 diry = line.Tangent(u);
        const float u2 = float(k + 1) * step / length;
        if (u2 <= 1.0f) diry = Normalize(line.At(u2) - pos);
        Point3 dirx = RightOf(FlatNormal(diry));
        Point3 dirz = dirx ^ diry;
        pos += dirz * lift;
        result += ridge.Place(Matrix3(dirx, diry, dirz, pos));
      }
      ++report.ridgeTiles;
    }
  }
}

// Live vertices all finite: a NaN or an infinity would reach the exact arithmetic of the
// boolean cut, which fails with a floating-point trap rather than an answer.
bool FiniteMesh(const MNMesh* mesh) {
  if (!mesh) return true;
  for (int v = 0; v < mesh->numv; ++v)
    if (!mesh->v[v].GetFlag(MN_DEAD) && !Finite(mesh->v[v].p)) return false;
  return true;
}

Status CheckParams(const TileMeshes& tiles, const TileParams& p) {
  auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
  if (!tiles.cap) return Status::Fail(StatusCode::InvalidParameter, "no cap tile");
  if (!within(p.embedH, 0, 100)) return Status::Fail(StatusCode::InvalidParameter, "embedH");
  if (!within(p.embedV, 0, 100)) return Status::Fail(StatusCode::InvalidParameter, "embedV");
  if (!within(p.capOfs, 0, 100)) return Status::Fail(StatusCode::InvalidParameter, "capOfs");
  if (!within(p.ridgeEmb, 0, 50)) return Status::Fail(StatusCode::InvalidParameter, "ridgeEmb");
  if (!within(p.ridgeOfs, 0, 100)) return Status::Fail(StatusCode::InvalidParameter, "ridgeOfs");
  if (!within(p.scale, 0.1f, 10.0f)) return Status::Fail(StatusCode::InvalidParameter, "scale");
  return Status::Success();
}

}  // namespace

Status BuildTiles(MNMesh& roof, const TileMeshes& in, const TileParams& params, const TileProgress& progress,
                  TileReport* reportOut) {
  Status checked = CheckParams(in, params);
  if (!checked) return checked;
  const std::pair<const MNMesh*, const char*> meshes[] = {
      {&roof, "the roof"}, {in.cap, "the cap tile"}, {in.pan, "the pan tile"}, {in.ridge, "the ridge tile"},
      {in.eave, "the eave tile"}, {in.drip, "the drip tile"}};
  for (auto [mesh, name] : meshes)
    if (!FiniteMesh(mesh))
      return Status::Fail(StatusCode::InvalidParameter, std::string(name) + " has a vertex that is not a finite number");
  Tiles tiles;
  SetUp(in, params, tiles);
  if (!tiles.cap.present || !(tiles.size.x > 0.0f) || !(tiles.size.y > 0.0f))
    return Status::Fail(StatusCode::DegenerateInput, "cap tile");
  TileReport report;
  CleanRoof(roof);
  const std::vector<DWORD> groups = SmoothingGroups(roof);
  const std::vector<Polyline> ridges = RidgeLines(roof, groups);
  std::vector<MNMesh> slopes = CutOutSlopes(roof, groups);
  MNMesh result;
  for (size_t s = 0; s < slopes.size(); ++s) {
    SlopeTiler tiler(slopes[s], result, tiles, params, report);
    auto slopeProgress = [&](float done) {
      if (progress) progress((float(s) + done) / float(slopes.size()));
    };
    if (tiler.Run(slopeProgress)) ++report.slopes;
    else ++report.skippedSlopes;
    slopes[s].ClearAndFree();
  }
  if (progress) progress(1.0f);
  LayRidges(ridges, in, params, result, report);
  result.InvalidateTopoCache();
  result.FillInMesh();
  result.ClearVFlags(MN_SEL);
  result.ClearEFlags(MN_SEL);
  result.ClearFFlags(MN_SEL);
  roof = std::move(result);
  if (reportOut) *reportOut = report;
  return Status::Success();
}

}  // namespace bvn
