// Mountain meshes from a height grid.
//
// Mode 0 (adaptive): the grid is resampled onto a square of 2^k + 1 samples per
// side and triangulated as a right-triangulated irregular network: a triangle is
// split at the middle of its longest edge while the height there differs from
// the edge's interpolation by more than the error bound, where a triangle's error
// also covers every triangle below it, so that the two triangles sharing an edge
// always agree on splitting it and the mesh has no cracks. The bound is a
// fraction of the height range that halves with every iteration. When the mesh
// would not fit the output section, the bound is doubled until it does. Grids
// beyond 4097 samples per side are resampled down to that size.
//
// Mode 1 (quad grid): `resolution` cells along the longer side of the rectangle
// and as many along the shorter side as keep the cells square; each cell gives
// two triangles whose third edge is the cell's diagonal.
//
// The mesh spans width x length centred on the origin: the first row of the grid
// lies at +length/2, the first sample of a row at -width/2. Heights are the
// grid's values, bilinearly interpolated between samples. Triangles turn
// counter-clockwise seen from above.
#include <algorithm>
#include <cmath>
#include <limits>

#include "worker_kinds.h"

namespace {

// The height grid with bilinear sampling over the unit square.
class HeightGrid {
 public:
  HeightGrid(const std::vector<HeightRow>& rows) : rows_(rows) {}
  size_t Columns() const { return rows_.front().size(); }
  size_t Rows() const { return rows_.size(); }
  // u across a row (0 first sample, 1 last), v across rows (0 first row).
  double Sample(double u, double v) const {
    double x = u * static_cast<double>(Columns() - 1);
    double y = v * static_cast<double>(Rows() - 1);
    size_t x0 = std::min(static_cast<size_t>(x), Columns() - 1);
    size_t y0 = std::min(static_cast<size_t>(y), Rows() - 1);
    size_t x1 = std::min(x0 + 1, Columns() - 1);
    size_t y1 = std::min(y0 + 1, Rows() - 1);
    double fx = x - static_cast<double>(x0), fy = y - static_cast<double>(y0);
    double top = rows_[y0][x0] * (1 - fx) + rows_[y0][x1] * fx;
    double bottom = rows_[y1][x0] * (1 - fx) + rows_[y1][x1] * fx;
    return top * (1 - fy) + bottom * fy;
  }

 private:
  const std::vector<HeightRow>& rows_;
};

bool GridIsValid(const MountainInput& input) {
  const MountainParams& p = input.params;
  if (input.rows.empty() || input.rows.front().empty()) return false;
  if (!std::isfinite(p.width) || !std::isfinite(p.length) || p.width <= 0 || p.length <= 0)
    return false;
  for (const HeightRow& row : input.rows) {
    if (row.size() != input.rows.front().size()) return false;
    for (double h : row)
      if (!std::isfinite(h)) return false;
  }
  return true;
}

// Counter-clockwise seen from +z.
void AddTriangle(WorkerMesh& mesh, int32_t a, int32_t b, int32_t c) {
  const WorkerPoint &pa = mesh.verts[a], &pb = mesh.verts[b], &pc = mesh.verts[c];
  double cross = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
  if (cross < 0) std::swap(b, c);
  mesh.tris.push_back({a, b, c});
}

// Larger grids are resampled down to this many cells per side, which bounds the
// working memory to a few hundred MiB.
const size_t kMaxTile = 4096;

class AdaptiveMountain {
 public:
  AdaptiveMountain(const MountainInput& input) : params_(input.params) {
    const HeightGrid grid(input.rows);
    size_t longest = std::max(grid.Columns(), grid.Rows());
    tile_ = 2;
    while (tile_ + 1 < longest && tile_ < kMaxTile) tile_ *= 2;
    size_ = tile_ + 1;
    heights_.resize(size_ * size_);
    for (size_t y = 0; y < size_; ++y)
      for (size_t x = 0; x < size_; ++x)
        heights_[y * size_ + x] = grid.Sample(Unit(x), Unit(y));
    auto [low, high] = std::minmax_element(heights_.begin(), heights_.end());
    range_ = *high - *low;
  }

  double Range() const { return range_; }

  // Largest deviation hidden by not splitting at each edge middle, children included.
  void ComputeErrors(const ProgressFn& progress) {
    errors_.assign(size_ * size_, 0.0f);
    const uint64_t numTriangles = 2 * static_cast<uint64_t>(tile_) * tile_ - 2;
    const uint64_t numParents = numTriangles - static_cast<uint64_t>(tile_) * tile_;
    // Smallest triangles come last in this numbering; walking it backwards sees
    // every triangle after all the triangles inside it.
    for (uint64_t i = numTriangles; i-- > 0;) {
      size_t ax, ay, bx, by, cx, cy;
      TriangleCorners(i, ax, ay, bx, by, cx, cy);
      size_t mx = (ax + bx) / 2, my = (ay + by) / 2;
      double interpolated = (H(ax, ay) + H(bx, by)) / 2;
      float& error = errors_[my * size_ + mx];
      error = std::max(error, static_cast<float>(std::fabs(interpolated - H(mx, my))));
      if (i < numParents) {
        error = std::max(error, errors_[((ay + cy) / 2) * size_ + (ax + cx) / 2]);
        error = std::max(error, errors_[((by + cy) / 2) * size_ + (bx + cx) / 2]);
      }
      if (i % 1048576 == 0) progress(0.8 * static_cast<double>(numTriangles - i) / numTriangles);
    }
  }

  void Extract(double maxError, WorkerMesh& mesh) {
    mesh.verts.clear();
    mesh.tris.clear();
    index_.assign(size_ * size_, -1);
    maxError_ = maxError;
    Split(0, 0, tile_, tile_, tile_, 0, mesh);
    Split(tile_, tile_, 0, 0, 0, tile_, mesh);
  }

 private:
  double Unit(size_t gridIndex) const { return static_cast<double>(gridIndex) / tile_; }
  double H(size_t x, size_t y) const { return heights_[y * size_ + x]; }

  // Corners of triangle i of the implicit binary tree: (a, b) its longest edge,
  // c the opposite corner. Triangle i's path from the two halves of the square
  // is spelled by the bits of i + 2.
  void TriangleCorners(uint64_t i, size_t& ax, size_t& ay, size_t& bx, size_t& by, size_t& cx,
                       size_t& cy) const {
    uint64_t id = i + 2;
    ax = ay = bx = by = cx = cy = 0;
    if (id & 1) {
      bx = by = cx = tile_;
    } else {
      ax = ay = cy = tile_;
    }
    while ((id >>= 1) > 1) {
      size_t mx = (ax + bx) / 2, my = (ay + by) / 2;
      if (id & 1) {
        bx = ax; by = ay;
        ax = cx; ay = cy;
      } else {
        ax = bx; ay = by;
        bx = cx; by = cy;
      }
      cx = mx; cy = my;
    }
  }

  int32_t Vertex(size_t x, size_t y, WorkerMesh& mesh) {
    int32_t& index = index_[y * size_ + x];
    if (index < 0) {
      index = static_cast<int32_t>(mesh.verts.size());
      mesh.verts.push_back({(Unit(x) - 0.5) * params_.width, (0.5 - Unit(y)) * params_.length,
                            H(x, y)});
    }
    return index;
  }

  void Split(size_t ax, size_t ay, size_t bx, size_t by, size_t cx, size_t cy, WorkerMesh& mesh) {
    size_t mx = (ax + bx) / 2, my = (ay + by) / 2;
    size_t legLength = (ax > cx ? ax - cx : cx - ax) + (ay > cy ? ay - cy : cy - ay);
    if (legLength > 1 && errors_[my * size_ + mx] > maxError_) {
      Split(cx, cy, ax, ay, mx, my, mesh);
      Split(bx, by, cx, cy, mx, my, mesh);
    } else {
      AddTriangle(mesh, Vertex(ax, ay, mesh), Vertex(bx, by, mesh), Vertex(cx, cy, mesh));
    }
  }

  MountainParams params_;
  size_t tile_ = 2;
  size_t size_ = 3;
  double range_ = 0;
  double maxError_ = 0;
  std::vector<double> heights_;
  std::vector<float> errors_;
  std::vector<int32_t> index_;
};

// The error bound for an iteration count: a tenth of the height range, halved
// with every further iteration.
double ErrorBound(double range, int iteration) {
  int halvings = std::clamp(iteration, 1, 60) - 1;
  return range * 0.1 * std::ldexp(1.0, -halvings);
}

WorkerExit AdaptiveMesh(const MountainInput& input, uint64_t outputBytes,
                        const ProgressFn& progress, WorkerMesh& mesh) {
  AdaptiveMountain mountain(input);
  mountain.ComputeErrors(progress);
  double bound = ErrorBound(mountain.Range(), input.params.iteration);
  while (true) {
    mountain.Extract(bound, mesh);
    if (MeshBlockBytes(mesh.verts.size(), mesh.tris.size()) <= outputBytes) return kExitOk;
    // Above the whole range nothing splits and two triangles remain.
    if (bound > mountain.Range()) return kExitTooLarge;
    bound = bound > 0 ? bound * 2 : std::max(mountain.Range(), 1.0) * 1e-6;
  }
}

WorkerExit QuadMesh(const MountainInput& input, uint64_t outputBytes, WorkerMesh& mesh) {
  const MountainParams& p = input.params;
  if (p.resolution < 1 || p.resolution > 100000) return kExitBadInput;
  double longer = std::max(p.width, p.length), shorter = std::min(p.width, p.length);
  auto cellsShort = static_cast<uint64_t>(std::max(1.0, std::round(p.resolution * shorter / longer)));
  uint64_t nx = p.width >= p.length ? static_cast<uint64_t>(p.resolution) : cellsShort;
  uint64_t ny = p.width >= p.length ? cellsShort : static_cast<uint64_t>(p.resolution);
  if (MeshBlockBytes((nx + 1) * (ny + 1), 2 * nx * ny) > outputBytes) return kExitTooLarge;
  const HeightGrid grid(input.rows);
  mesh.verts.reserve((nx + 1) * (ny + 1));
  for (uint64_t j = 0; j <= ny; ++j) {
    double v = static_cast<double>(j) / ny;
    for (uint64_t i = 0; i <= nx; ++i) {
      double u = static_cast<double>(i) / nx;
      mesh.verts.push_back({(u - 0.5) * p.width, (0.5 - v) * p.length, grid.Sample(u, v)});
    }
  }
  mesh.tris.reserve(2 * nx * ny);
  auto at = [nx](uint64_t i, uint64_t j) { return static_cast<int32_t>(j * (nx + 1) + i); };
  for (uint64_t j = 0; j < ny; ++j) {
    for (uint64_t i = 0; i < nx; ++i) {
      // Rows run towards -y, so (i, j+1) lies below (i, j) seen from above.
      int32_t lowLeft = at(i, j + 1), lowRight = at(i + 1, j + 1);
      int32_t upRight = at(i + 1, j), upLeft = at(i, j);
      // Third edge (c back to a) is the diagonal in both.
      mesh.tris.push_back({lowLeft, lowRight, upRight});
      mesh.tris.push_back({upRight, upLeft, lowLeft});
    }
  }
  return kExitOk;
}

}  // namespace

WorkerExit BuildMountain(const MountainInput& input, uint64_t outputBytes,
                         const ProgressFn& progress, WorkerMesh& mesh) {
  if (!GridIsValid(input)) return kExitBadInput;
  WorkerExit code = input.params.quadMesh ? QuadMesh(input, outputBytes, mesh)
                                          : AdaptiveMesh(input, outputBytes, progress, mesh);
  progress(1.0);
  return code;
}
