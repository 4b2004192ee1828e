// Section box cuts: six plane cuts through mesh deltas, each capped from the loops of
// edges it leaves.
#include "engines/section_cut.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engines/finite.h"
#include "meshdelta.h"
#include "mnmesh.h"
#include "polyshp.h"
#include "engines/mesh_selection.h"

namespace bvn {

namespace {

// Cut vertices closer than this are one vertex: plane cuts of neighbouring faces can make
// copies of a point that differ in the last bits.
constexpr float kWeldThreshold = 0.0001f;
// Tilt given to a level axis that is neither x nor y, so the cut through a sloping wall
// does not meet the mesh's horizontal edges exactly.
constexpr float kCapNudge = 0.0001f;

struct CutEdge {
  int a, b;
};

std::vector<CutEdge> CollectCutEdges(const Mesh& mesh) {
  std::vector<CutEdge> edges;
  std::unordered_set<uint64_t> seen;
  const BitArray& edgeSel = EdgeSelection(mesh);
  const int edgeBits = edgeSel.GetSize();
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int j = 0; j < 3; ++j) {
      const int bit = 3 * f + j;
      if (bit >= edgeBits || !edgeSel[bit]) continue;
      const int a = static_cast<int>(mesh.faces[f].v[j]);
      const int b = static_cast<int>(mesh.faces[f].v[(j + 1) % 3]);
      if (a == b) continue;
      // Both faces along a cut edge may carry it: one edge, one entry.
      const uint64_t key = (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
      if (seen.insert(key).second) edges.push_back({a, b});
    }
  return edges;
}

// Chains edges into closed loops of vertex indices. Walking from an edge, each step takes an
// unused edge at the current end; reaching a vertex already on the chain closes the loop
// behind it (so loops touching at a vertex come out separately). What is left when no edge
// continues is an open chain, dropped.
std::vector<std::vector<int>> ChainLoops(const std::vector<CutEdge>& edges) {
  std::unordered_map<int, std::vector<int>> atVertex;
  for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
    atVertex[edges[i].a].push_back(i);
    atVertex[edges[i].b].push_back(i);
  }
  std::vector<char> used(edges.size(), 0);
  auto nextEdgeAt = [&](int v) {
    for (int e : atVertex[v])
      if (!used[e]) return e;
    return -1;
  };

  std::vector<std::vector<int>> loops;
  std::vector<int> chain;
  std::unordered_map<int, int> position;
  for (int start = 0; start < static_cast<int>(edges.size()); ++start) {
    if (used[start]) continue;
    used[start] = 1;
    chain.assign({edges[start].a, edges[start].b});
    position.clear();
    position[edges[start].a] = 0;
    position[edges[start].b] = 1;
    for (;;) {
      const int end = chain.back();
      const int e = nextEdgeAt(end);
      if (e < 0) break;
      used[e] = 1;
      const int next = edges[e].a == end ? edges[e].b : edges[e].a;
      auto found = position.find(next);
      if (found == position.end()) {
        position[next] = static_cast<int>(chain.size());
        chain.push_back(next);
        continue;
      }
      const int from = found->second;
      std::vector<int> loop(chain.begin() + from, chain.end());
      for (size_t k = static_cast<size_t>(from) + 1; k < chain.size(); ++k) position.erase(chain[k]);
      chain.resize(static_cast<size_t>(from) + 1);
      if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
  }
  return loops;
}

void CapLoops(Mesh& mesh, const std::vector<std::vector<int>>& loops) {
  PolyShape shape;
  for (const std::vector<int>& loop : loops) {
    PolyLine line;
    for (int v : loop) line.Append(PolyPt(mesh.verts[v]));
    line.Close();
    shape.Append(line);
  }
  MeshCapInfo capInfo;
  if (!shape.MakeCap(0, capInfo, 0)) return;
  MeshCapper capper(shape);
  for (int l = 0; l < static_cast<int>(loops.size()); ++l)
    for (int i = 0; i < static_cast<int>(loops[l].size()); ++i) capper[l].SetVert(i, loops[l][i]);
  // The loops run along the kept faces' edges; the cap faces the other way, out of the cut.
  capper.CapMesh(mesh, capInfo, TRUE, 0, nullptr, -1);
}

struct Cut {
  Point3 normal;
  float offset;
};

// The cuts the mesh's box-space bounds call for, in order. Each plane goes through the
// middle of its box face, so a nudged normal turns the plane about that point: turned
// about the world's origin instead, a cut far from it would move by the nudge times the
// distance.
std::vector<Cut> CutsFor(const Box3& bd, const SectionParams& p, const Matrix3& tm) {
  Point3 dx = tm.GetRow(0), dy = tm.GetRow(1), dz = tm.GetRow(2);
  if (p.capHoles) {
    if (dx.z == 0.0f && dx.x != 0.0f && dx.y != 0.0f) dx = dx * RotateYMatrix(kCapNudge);
    if (dy.z == 0.0f && dy.x != 0.0f && dy.y != 0.0f) dy = dy * RotateXMatrix(kCapNudge);
  }
  const float hw = p.width / 2.0f, hl = p.length / 2.0f;
  auto through = [&](const Point3& normal, const Point3& boxPoint) {
    return Cut{normal, DotProd(normal, boxPoint * tm)};
  };
  std::vector<Cut> cuts;
  if (bd.pmin.x < -hw) cuts.push_back(through(dx, Point3(-hw, 0.0f, 0.0f)));
  if (bd.pmax.x > hw) cuts.push_back(through(-dx, Point3(hw, 0.0f, 0.0f)));
  if (bd.pmin.y < -hl) cuts.push_back(through(dy, Point3(0.0f, -hl, 0.0f)));
  if (bd.pmax.y > hl) cuts.push_back(through(-dy, Point3(0.0f, hl, 0.0f)));
  if (bd.pmin.z < 0.0f) cuts.push_back(through(dz, Point3(0.0f, 0.0f, 0.0f)));
  if (bd.pmax.z > p.height) cuts.push_back(through(-dz, Point3(0.0f, 0.0f, p.height)));
  return cuts;
}

// Merges the cut triangles into polygons and rebuilds the edge visibility.
void ThroughPolyMesh(Mesh& mesh) {
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
  MNMesh poly(mesh);
  poly.OutToTri(mesh);
}


}  // namespace

bool SquareSectionFrame(Matrix3& tm) {
  bool changed = false;
  if (tm.GetRow(0).Length() != 1.0f || tm.GetRow(1).Length() != 1.0f || tm.GetRow(2).Length() != 1.0f) {
    tm.NoScale();
    changed = true;
  }
  const Point3 r0 = tm.GetRow(0), r1 = tm.GetRow(1), r2 = tm.GetRow(2);
  if (r2 != (r0 ^ r1)) {
    const Point3 a = Normalize(r0 ^ -r2);
    tm.SetRow(0, Normalize(a ^ r2));
    tm.SetRow(1, a);
    changed = true;
  }
  return changed;
}

SectionPlace PlaceInSectionBox(const Box3& bd, const SectionParams& p) {
  const float hw = p.width / 2.0f, hl = p.length / 2.0f;
  if (bd.pmin.x >= -hw && bd.pmax.x <= hw && bd.pmin.y >= -hl && bd.pmax.y <= hl && bd.pmin.z >= 0.0f &&
      bd.pmax.z <= p.height)
    return SectionPlace::Inside;
  if (bd.pmin.x >= hw || bd.pmax.x <= -hw || bd.pmin.y >= hl || bd.pmax.y <= -hl || bd.pmin.z >= p.height ||
      bd.pmax.z <= 0.0f)
    return SectionPlace::Outside;
  return SectionPlace::Crossing;
}

int CapCutLoops(Mesh& mesh) {
  MeshDelta weld(mesh);
  if (weld.WeldByThreshold(mesh, VertSelection(mesh), kWeldThreshold)) weld.Apply(mesh);
  std::vector<std::vector<int>> loops = ChainLoops(CollectCutEdges(mesh));
  if (loops.empty()) return 0;
  const int facesBefore = mesh.numFaces;
  CapLoops(mesh, loops);
  return mesh.numFaces > facesBefore ? static_cast<int>(loops.size()) : 0;
}

Status CutToSectionBox(Mesh& mesh, const Matrix3& boxTM, const SectionParams& p) {
  if (!std::isfinite(p.width) || !std::isfinite(p.length) || !std::isfinite(p.height) || p.width < 0.0f ||
      p.length < 0.0f || p.height < 0.0f || !Finite(boxTM))
    return Status::Fail(StatusCode::InvalidParameter, "section box size or frame");
  if (mesh.numFaces == 0) return Status::Fail(StatusCode::DegenerateInput, "empty mesh");

  const Matrix3 itm = Inverse(boxTM);
  Matrix3 toBox = itm;
  const Box3 bd = mesh.getBoundingBox(&toBox);
  switch (PlaceInSectionBox(bd, p)) {
    case SectionPlace::Inside: return Status::Success();
    case SectionPlace::Outside: mesh.FreeAll(); return Status::Success();
    case SectionPlace::Crossing: break;
  }

  Mesh msc;
  msc.DeepCopy(&mesh, TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | MTL_CHANNEL);
  VertSelection(msc).ClearAll();
  EdgeSelection(msc).ClearAll();
  FaceSelection(msc).ClearAll();
  MeshDelta delta(msc);
  for (const Cut& cut : CutsFor(bd, p, boxTM)) {
    delta.Slice(msc, cut.normal, cut.offset, false, true, nullptr, nullptr);
    delta.Apply(msc);
    if (p.capHoles) CapCutLoops(msc);
    if (msc.numFaces == 0) break;
  }
  ThroughPolyMesh(msc);
  mesh = std::move(msc);
  return Status::Success();
}

}  // namespace bvn
