// Plane cuts of triangle meshes: each triangle is clipped to the kept side on its own,
// crossed edges are looked up in a table so both faces along them share the new vertex.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tri_slice.h"

namespace {

uint64_t PairKey(DWORD a, DWORD b) {
  return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

// One corner of a clipped triangle: an old corner (k) or a point on corner edge k -> k + 1.
struct ClipCorner {
  int corner;    // 0..2
  bool onEdge;   // a new point on the edge from corner to corner + 1
  bool visible;  // the polygon edge leaving this corner is visible
};

class TriangleSlicer {
 public:
  TriangleSlicer(const Mesh& from, Point3 n, float offset, bool remove, Mesh& out)
      : from_(from), n_(n), offset_(offset), remove_(remove), out_(out) {}

  void Run() {
    Classify();
    out_.FreeAll();
    verts_ = from_.verts;
    onPlane_.assign(verts_.size(), 0);
    for (size_t i = 0; i < verts_.size(); ++i) onPlane_[i] = side_[i] == 0;
    PrepareMaps();
    faces_.reserve(size_t(from_.numFaces) + size_t(from_.numFaces) / 8);
    for (int f = 0; f < from_.numFaces; ++f) CutFace(f);
    Finish();
  }

 private:
  void Classify() {
    side_.resize(size_t(from_.numVerts));
    for (int i = 0; i < from_.numVerts; ++i) {
      const float d = n_ % from_.verts[i] - offset_;
      side_[i] = static_cast<signed char>(int(d > 0.0f) - int(d < 0.0f));
    }
  }

  struct MapState {
    int mp;
    std::vector<UVVert> tv;
    std::vector<TVFace> tf;
    std::unordered_map<uint64_t, DWORD> made;
  };

  void PrepareMaps() {
    for (int mp = -NUM_HIDDENMAPS; mp < from_.getNumMaps(); ++mp) {
      if (!from_.mapSupport(mp)) continue;
      const MeshMap& map = from_.Map(mp);
      if (map.fnum != from_.numFaces) continue;  // a map that does not follow the faces is not carried
      MapState s;
      s.mp = mp;
      s.tv = map.tv;
      s.tf.reserve(size_t(from_.numFaces));
      maps_.push_back(std::move(s));
    }
  }

  float Distance(DWORD v) const { return n_ % from_.verts[v] - offset_; }

  // The vertex on edge a-b where the plane crosses it, made once per edge.
  DWORD EdgeVertex(DWORD a, DWORD b) {
    auto [it, fresh] = edgeVerts_.try_emplace(PairKey(a, b), 0);
    if (!fresh) return it->second;
    const DWORD lo = a < b ? a : b, hi = a < b ? b : a;
    const float dl = Distance(lo), dh = Distance(hi);
    const float t = dl / (dl - dh);
    verts_.push_back(from_.verts[lo] + (from_.verts[hi] - from_.verts[lo]) * t);
    onPlane_.push_back(1);
    it->second = DWORD(verts_.size() - 1);
    return it->second;
  }

  DWORD MapEdgeVertex(MapState& s, DWORD ta, DWORD tb, DWORD a, DWORD b) {
    auto [it, fresh] = s.made.try_emplace(PairKey(ta, tb), 0);
    if (!fresh) return it->second;
    // Interpolated from the geometric edge's lower vertex, like the point itself.
    const bool aLow = a < b;
    const DWORD tl = aLow ? ta : tb, th = aLow ? tb : ta, lo = aLow ? a : b, hi = aLow ? b : a;
    const float dl = Distance(lo), dh = Distance(hi);
    const float t = dl / (dl - dh);
    const UVVert ul = tl < s.tv.size() ? s.tv[tl] : UVVert(), uh = th < s.tv.size() ? s.tv[th] : UVVert();
    s.tv.push_back(ul + (uh - ul) * t);
    it->second = DWORD(s.tv.size() - 1);
    return it->second;
  }

  void KeepWhole(int f) {
    faces_.push_back(from_.faces[f]);
    for (MapState& s : maps_) s.tf.push_back(from_.Map(s.mp).tf[size_t(f)]);
  }

  void CutFace(int f) {
    const Face& face = from_.faces[f];
    int plus = 0, minus = 0;
    for (DWORD v : face.v) {
      if (v >= DWORD(from_.numVerts)) return;  // a face past the vertices has nothing to cut
      plus += side_[v] > 0;
      minus += side_[v] < 0;
    }
    if (minus == 0) return KeepWhole(f);
    if (plus == 0) {
      if (!remove_) KeepWhole(f);
      return;
    }
    ClipSide(f, +1);
    if (!remove_) ClipSide(f, -1);
  }

  // The part of face f on one side of the plane, as one or two triangles.
  void ClipSide(int f, int keep) {
    const Face& face = from_.faces[f];
    ClipCorner poly[4];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
      const int sk = side_[face.v[k]] * keep, sn = side_[face.v[(k + 1) % 3]] * keep;
      if (sk >= 0) poly[n++] = {k, false, false};
      if ((sk > 0 && sn < 0) || (sk < 0 && sn > 0)) poly[n++] = {k, true, false};
    }
    // An edge of the clipped polygon either lies on an old edge and keeps its visibility,
    // or runs along the cut, which outlines the opening and shows.
    for (int i = 0; i < n; ++i) {
      const ClipCorner& c = poly[i];
      const ClipCorner& next = poly[(i + 1) % n];
      const int after = (c.corner + 1) % 3;
      const bool alongOld = c.onEdge ? (!next.onEdge && next.corner == after)
                                     : ((next.onEdge && next.corner == c.corner) || (!next.onEdge && next.corner == after));
      poly[i].visible = alongOld ? face.getEdgeVis(c.corner) : true;
    }
    if (n < 3) return;
    DWORD vtx[4];
    for (int i = 0; i < n; ++i) {
      const ClipCorner& c = poly[i];
      vtx[i] = c.onEdge ? EdgeVertex(face.v[c.corner], face.v[(c.corner + 1) % 3]) : face.v[c.corner];
    }
    Emit(face, vtx, poly, 0, 1, 2, n == 3 ? poly[2].visible : false);
    if (n == 4) Emit(face, vtx, poly, 0, 2, 3, poly[3].visible, true);
    for (MapState& s : maps_) {
      const TVFace& tf = from_.Map(s.mp).tf[size_t(f)];
      DWORD tv[4];
      for (int i = 0; i < n; ++i) {
        const ClipCorner& c = poly[i];
        const int k2 = (c.corner + 1) % 3;
        tv[i] = c.onEdge ? MapEdgeVertex(s, tf.t[c.corner], tf.t[k2], face.v[c.corner], face.v[k2]) : tf.t[c.corner];
      }
      s.tf.push_back(TVFace(tv[0], tv[1], tv[2]));
      if (n == 4) s.tf.push_back(TVFace(tv[0], tv[2], tv[3]));
    }
  }

  // Triangle a, b, c of a clipped polygon; the diagonal of a quad's halves stays hidden.
  void Emit(const Face& src, const DWORD* vtx, const ClipCorner* poly, int a, int b, int c, bool closingVisible,
            bool secondHalf = false) {
    Face out = src;
    out.setVerts(int(vtx[a]), int(vtx[b]), int(vtx[c]));
    if (!secondHalf) out.setEdgeVisFlags(poly[a].visible, poly[b].visible, closingVisible);
    else out.setEdgeVisFlags(false, poly[b].visible, poly[c].visible);
    faces_.push_back(out);
  }

  void Finish() {
    std::vector<char> rim = RimEdges();
    // Vertices no face uses go; the rest keep their order.
    std::vector<int> remap(verts_.size(), -1);
    for (const Face& f : faces_)
      for (DWORD v : f.v) remap[v] = 0;
    int next = 0;
    for (size_t i = 0; i < remap.size(); ++i)
      if (remap[i] == 0) remap[i] = next++;
    out_.setNumVerts(next);
    for (size_t i = 0; i < remap.size(); ++i)
      if (remap[i] >= 0) out_.verts[size_t(remap[i])] = verts_[i];
    for (Face& f : faces_)
      for (DWORD& v : f.v) v = DWORD(remap[v]);
    out_.faces = std::move(faces_);
    out_.numFaces = int(out_.faces.size());
    for (MapState& s : maps_) {
      out_.setMapSupport(s.mp, true);
      MeshMap& map = out_.Map(s.mp);
      map.tv = std::move(s.tv);
      map.vnum = int(map.tv.size());
      map.tf = std::move(s.tf);
      map.fnum = int(map.tf.size());
    }
    out_.vertSel.SetSize(out_.numVerts);
    out_.vertSel.ClearAll();
    out_.faceSel.SetSize(out_.numFaces);
    out_.faceSel.ClearAll();
    out_.edgeSel.SetSize(out_.numFaces * 3);
    out_.edgeSel.ClearAll();
    for (int e = 0; e < out_.numFaces * 3; ++e) {
      if (!rim[size_t(e)]) continue;
      const Face& face = out_.faces[size_t(e / 3)];
      out_.edgeSel.Set(e);
      out_.vertSel.Set(int(face.v[e % 3]));
      out_.vertSel.Set(int(face.v[(e % 3 + 1) % 3]));
    }
  }

  // The rim of the opening: edges in the plane that one face uses now and that were not
  // open before the cut (an old border lying in the plane is not part of the opening).
  std::vector<char> RimEdges() const {
    std::unordered_map<uint64_t, int> before, after;
    for (int f = 0; f < from_.numFaces; ++f) {
      const Face& face = from_.faces[f];
      for (int k = 0; k < 3; ++k) {
        const DWORD a = face.v[k], b = face.v[(k + 1) % 3];
        if (a < side_.size() && b < side_.size() && side_[a] == 0 && side_[b] == 0) ++before[PairKey(a, b)];
      }
    }
    for (const Face& face : faces_)
      for (int k = 0; k < 3; ++k) {
        const DWORD a = face.v[k], b = face.v[(k + 1) % 3];
        if (onPlane_[a] && onPlane_[b]) ++after[PairKey(a, b)];
      }
    std::vector<char> rim(faces_.size() * 3, 0);
    for (size_t f = 0; f < faces_.size(); ++f)
      for (int k = 0; k < 3; ++k) {
        const DWORD a = faces_[f].v[k], b = faces_[f].v[(k + 1) % 3];
        if (!onPlane_[a] || !onPlane_[b]) continue;
        const uint64_t key = PairKey(a, b);
        if (after.at(key) != 1) continue;
        auto old = before.find(key);
        if (old != before.end() && old->second == 1) continue;
        rim[f * 3 + size_t(k)] = 1;
      }
    return rim;
  }

  const Mesh& from_;
  Point3 n_;
  float offset_;
  bool remove_;
  Mesh& out_;
  std::vector<signed char> side_;
  std::vector<Point3> verts_;
  std::vector<char> onPlane_;
  std::vector<Face> faces_;
  std::vector<MapState> maps_;
  std::unordered_map<uint64_t, DWORD> edgeVerts_;
};

}  // namespace

void SliceTriangles(const Mesh& from, Point3 N, float offset, bool remove, Mesh& out) {
  TriangleSlicer(from, N, offset, remove, out).Run();
}
