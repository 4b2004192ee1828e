// Recorded changes to a triangle mesh, applied in one step. Each operation works on the mesh
// as the delta would leave it (the mesh given, or the result of the operations recorded since
// the last Apply), so several can be chained before applying.
#pragma once
#include "Geom/bitarray.h"
#include "mesh.h"
#include "Geom/point3.h"
#include "tab.h"

class MeshDelta {
 public:
  MeshDelta() = default;
  explicit MeshDelta(const Mesh& m) { InitToMesh(m); }
  void InitToMesh(const Mesh&) { ClearAllOps(); }
  void ClearAllOps() { pending_ = false; result_.FreeAll(); }
  bool IsEmpty() const { return !pending_; }

  // Cuts the faces (those in fslice, or all) with the plane N . p = offset. Afterwards the
  // edge selection holds the edges the cut made (with remove, also edges lying in the plane
  // that the removal left open) and the vertex selection their ends; earlier selections are
  // dropped. remove deletes the part on the side N points away from; split gives each side
  // its own vertices along the cut. hiddenEdges is not used.
  void Slice(Mesh& m, Point3 N, float offset, bool split, bool remove, BitArray* fslice = nullptr,
             Tab<int>* hiddenEdges = nullptr);
  // Welds the vertices of vset lying within thresh of each other (at their mean); triangles
  // that fold go. Returns whether anything was welded (nothing is recorded otherwise).
  bool WeldByThreshold(Mesh& m, const BitArray& vset, float thresh);
  // Puts the recorded result into m.
  void Apply(Mesh& m);

 private:
  const Mesh& Current(const Mesh& m) const { return pending_ ? result_ : m; }
  bool pending_ = false;
  Mesh result_;
};
