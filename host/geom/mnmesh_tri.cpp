// Conversions between poly meshes and triangle meshes, and face triangulation.
#include <algorithm>

#include "mesh.h"
#include "mnmesh.h"

// Takes the 2D points of a counter-clockwise polygon as x, y pairs and on success fills tris with
// three point indices per triangle.
bool TriangulateSimplePolygon(const std::vector<double>& xy, std::vector<int>& tris);

namespace {

bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

// Fans out from corner 0, so a face of deg corners gives deg - 2 triangles; deg 5 gives 0 1 2, 0 2
// 3, 0 3 4, and any deg below 3 gives none.
void FanCorners(int deg, std::vector<int>& corners) {
  corners.clear();
  for (int j = 1; j + 1 < deg; ++j) corners.insert(corners.end(), {0, j, j + 1});
}

}  // namespace

MNMesh::MNMesh(const Mesh& from) : MNMesh() { SetFromTri(from); }

// Convex faces (the common case) are fanned; concave ones go through the constrained
// triangulation, projected on the plane their normal is closest to.
void MNMesh::GetTriangles(int ff, std::vector<int>& corners) const {
  corners.clear();
  if (!ValidIndex(ff, numf)) return;
  const MNFace& face = f[ff];
  const int deg = face.deg;
  if (deg < 3) return;
  if (deg == 3) { corners = {0, 1, 2}; return; }
  Point3 n = GetFaceNormal(ff, false);
  // The axis MaxComponent picks is left out of the projection; when the normal is negative along
  // it, the other two axes swap so the 2D outline stays counter-clockwise.
  int drop = n.MaxComponent();
  int ua = (drop + 1) % 3, va = (drop + 2) % 3;
  if (n[drop] < 0.0f) std::swap(ua, va);  // keep the projected polygon counter-clockwise
  std::vector<double> xy(static_cast<size_t>(2 * deg));
  for (int j = 0; j < deg; ++j) {
    const Point3& p = v[face.vtx[j]].p;
    xy[2 * j] = p[ua];
    xy[2 * j + 1] = p[va];
  }
  bool convex = true;
  // Convex means every run of three corners turns left or goes straight, so collinear corners do
  // not block the fan; a zero cross product passes.
  for (int j = 0; j < deg && convex; ++j) {
    int a = j, b = (j + 1) % deg, c = (j + 2) % deg;
    double cross = (xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * b + 1]) -
                   (xy[2 * b + 1] - xy[2 * a + 1]) * (xy[2 * c] - xy[2 * b]);
    if (cross < 0.0) convex = false;
  }
  // A concave face whose triangulation fails, such as one with repeated points or crossing sides,
  // still gets the fan, so the count of triangles stays deg - 2.
  if (convex || !TriangulateSimplePolygon(xy, corners)) FanCorners(deg, corners);
}

void MNMesh::SetFromTri(const Mesh& from) {
  ClearAndFree();
  setNumVerts(from.numVerts);
  for (int i = 0; i < numv; ++i) {
    v[i].p = from.verts[i];
    v[i].SetFlag(MN_SEL, from.vertSel[i]);
  }
  f.resize(static_cast<size_t>(from.numFaces));
  numf = from.numFaces;
  for (int i = 0; i < numf; ++i) {
    const Face& src = from.faces[i];
    MNFace& face = f[i];
    face.SetDeg(3);
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      face.vtx[k] = static_cast<int>(src.v[k]);
      // A triangle that names an out-of-range vertex is kept at its index for now, but with degree
      // 0 and MN_DEAD set, so the face and map arrays stay aligned with the source until the
      // collapse at the end.
      if (src.v[k] >= DWORD(numv)) valid = false;
    }
    face.smGroup = src.smGroup;
    face.material = src.getMatID();
    face.SetFlag(MN_SEL, from.faceSel[i]);
    face.SetFlag(MN_HIDDEN, src.Hidden());
    if (!valid) { face.SetDeg(0); face.SetFlag(MN_DEAD); }
  }
  SetMapNum(std::max(0, from.getNumMaps()));
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    if (!from.mapSupport(mp)) continue;
    const MeshMap& src = from.Map(mp);
    MNMap* map = M(mp);
    map->ClearFlag(MN_DEAD);
    map->v.assign(src.tv.begin(), src.tv.end());
    map->numv = static_cast<int>(map->v.size());
    // An empty map gets one vertex so that the corner index 0, used below as the fallback, always
    // points at a real vertex.
    if (map->numv == 0) map->NewVert(UVVert(0.0f, 0.0f, 0.0f));
    map->setNumFaces(numf);
    for (int i = 0; i < numf; ++i) {
      MNMapFace& mf = map->f[i];
      mf.SetSize(f[i].deg);
      for (int k = 0; k < mf.deg; ++k) {
        // Faces past the source map's face count and corner indices out of range both fall back to
        // map vertex 0.
        DWORD t = i < src.fnum ? src.tf[i].t[k] : 0;
        mf.tv[k] = t < DWORD(map->numv) ? static_cast<int>(t) : 0;
      }
    }
  }
  FillInMesh();
  // An edge is hidden when every triangle using it hides it.
  for (MNEdge& ed : e) ed.SetFlag(MN_EDGE_INVIS);
  for (int i = 0; i < numf; ++i) {
    if (f[i].GetFlag(MN_DEAD)) continue;
    for (int k = 0; k < 3; ++k) {
      int ee = f[i].edg[k];
      if (ee < 0) continue;
      // Edge selection is stored three to a triangle, so triangle i, side k sits at 3 * i + k.
      if (from.faces[i].getEdgeVis(k)) e[ee].ClearFlag(MN_EDGE_INVIS);
      if (from.edgeSel[3 * i + k]) e[ee].SetFlag(MN_SEL);
    }
  }
  // The collapse runs only when some face was marked dead above.
  if (std::any_of(f.begin(), f.end(), [](const MNFace& x) { return x.GetFlag(MN_DEAD); }))
    CollapseDeadStructs();
}

void MNMesh::OutToTri(Mesh& tmesh) {
  // Live vertices are renumbered densely; with vertex 1 dead, vertices 0, 2 and 3 become 0, 1 and
  // 2.
  std::vector<int> vmap(static_cast<size_t>(numv), -1);
  int nv = 0;
  for (int i = 0; i < numv; ++i)
    if (!v[i].GetFlag(MN_DEAD)) vmap[i] = nv++;
  // Faces naming a missing or dead vertex are left out rather than read past the arrays.
  auto usable = [&](const MNFace& face) {
    if (face.GetFlag(MN_DEAD) || face.deg < 3) return false;
    for (int x : face.vtx)
      if (!ValidIndex(x, numv) || vmap[x] < 0) return false;
    return true;
  };
  int nt = 0;
  // Counted as deg - 2 per usable face, which both the fan and a successful triangulation produce,
  // so t never passes nt.
  for (const MNFace& face : f)
    if (usable(face)) nt += face.deg - 2;
  tmesh.FreeAll();
  tmesh.setNumMaps(std::max(0, MNum()));
  tmesh.setNumVerts(nv);
  for (int i = 0; i < numv; ++i) {
    if (vmap[i] < 0) continue;
    tmesh.verts[vmap[i]] = v[i].p;
    tmesh.vertSel.Set(vmap[i], v[i].GetFlag(MN_SEL));
  }
  tmesh.setNumFaces(nt);
  std::vector<int> liveMaps;
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    if (!MapLive(mp)) continue;
    liveMaps.push_back(mp);
    tmesh.setMapSupport(mp, true);
    MeshMap& tm = tmesh.Map(mp);
    // At least one map vertex is kept, as for an empty map when reading meshes in, so the index 0
    // fallback below stays in range.
    tm.setNumVerts(std::max(1, M(mp)->numv));
    std::copy(M(mp)->v.begin(), M(mp)->v.end(), tm.tv.begin());
    tm.setNumFaces(nt);
  }
  // Without MN_MESH_FILLED_IN no edge is read, so outline sides come out visible and unselected.
  bool filled = GetFlag(MN_MESH_FILLED_IN);
  std::vector<int> corners;
  int t = 0;
  for (int ff = 0; ff < numf; ++ff) {
    const MNFace& face = f[ff];
    if (!usable(face)) continue;
    GetTriangles(ff, corners);
    const int deg = face.deg;
    for (size_t c = 0; c + 2 < corners.size(); c += 3, ++t) {
      Face& out = tmesh.faces[t];
      out.smGroup = face.smGroup;
      out.setMatID(face.material);
      if (face.GetFlag(MN_HIDDEN)) out.Hide();
      tmesh.faceSel.Set(t, face.GetFlag(MN_SEL));
      for (int k = 0; k < 3; ++k) {
        int ca = corners[c + k], cb = corners[c + (k + 1) % 3];
        out.v[k] = DWORD(std::max(0, vmap[face.vtx[ca]]));
        // A triangle side is an outline edge when it joins neighbouring corners in winding order.
        bool outline = cb == (ca + 1) % deg;
        int ee = outline && filled ? face.edg[ca] : -1;
        bool hidden = ValidIndex(ee, nume) && e[ee].GetFlag(MN_EDGE_INVIS);
        out.setEdgeVis(k, outline && !hidden);
        if (ValidIndex(ee, nume) && e[ee].GetFlag(MN_SEL)) tmesh.edgeSel.Set(3 * t + k);
      }
      for (int mp : liveMaps) {
        const MNMap* map = M(mp);
        TVFace& tf = tmesh.Map(mp).tf[t];
        for (int k = 0; k < 3; ++k) {
          // Corners beyond the map face's degree, and map indices out of range, fall back to map
          // vertex 0.
          int tv = ff < map->numf && corners[c + k] < map->f[ff].deg ? map->f[ff].tv[corners[c + k]] : 0;
          tf.t[k] = DWORD(ValidIndex(tv, map->numv) ? tv : 0);
        }
      }
    }
  }
}
