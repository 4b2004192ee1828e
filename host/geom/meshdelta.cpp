// Triangle mesh deltas, computed through the poly mesh.
#include "meshdelta.h"

#include "mnmesh.h"

void MeshDelta::Slice(Mesh& m, Point3 N, float offset, bool split, bool remove, BitArray* fslice, Tab<int>*) {
  MNMesh poly(Current(m));
  if (fslice)
    for (int ff = 0; ff < poly.numf; ++ff) poly.f[ff].SetFlag(MN_USER, (*fslice)[ff]);
  const int nume0 = poly.nume;
  poly.Slice(N, offset, 0.0f, split, remove, fslice != nullptr, MN_USER);
  poly.ClearFFlags(MN_USER);
  for (int ee = nume0; ee < poly.nume; ++ee) {
    const MNEdge& ed = poly.e[ee];
    if (ed.GetFlag(MN_DEAD) || !ed.GetFlag(MN_SEL)) continue;
    poly.v[ed.v1].SetFlag(MN_SEL);
    poly.v[ed.v2].SetFlag(MN_SEL);
  }
  poly.CollapseDeadStructs();
  Mesh out;
  poly.OutToTri(out);
  out.selLevel = Current(m).selLevel;
  result_ = std::move(out);
  pending_ = true;
}

bool MeshDelta::WeldByThreshold(Mesh& m, const BitArray& vset, float thresh) {
  MNMesh poly(Current(m));
  for (int i = 0; i < poly.numv; ++i) poly.v[i].SetFlag(MN_USER, vset[i]);
  if (!poly.WeldVertsByThreshold(thresh, MN_USER)) return false;
  poly.ClearVFlags(MN_USER);
  poly.CollapseDeadStructs();
  Mesh out;
  poly.OutToTri(out);
  out.selLevel = Current(m).selLevel;
  result_ = std::move(out);
  pending_ = true;
  return true;
}

void MeshDelta::Apply(Mesh& m) {
  if (!pending_) return;
  m = result_;
  ClearAllOps();
}
