// Triangle mesh storage, maps, selections, elements and face deletion.
#include "mesh.h"

#include <algorithm>
#include <cstdint>

namespace {

bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

// Returns one shared static map for out-of-range map indices; it is reset with Clear and its flags
// zeroed on every call, so anything written through an earlier returned reference does not carry
// over to the next one.
MeshMap& NullMap() {
  static MeshMap none;
  none.Clear();
  none.flags = 0;
  return none;
}

}  // namespace

// Negative counts become 0. With keep false the vector is emptied first, so every entry comes back
// default-constructed; with keep true the first min(old, new) entries survive.
void MeshMap::setNumVerts(int n, bool keep) {
  vnum = std::max(0, n);
  if (!keep) tv.clear();
  tv.resize(static_cast<size_t>(vnum));
}

void MeshMap::setNumFaces(int n, bool keep) {
  fnum = std::max(0, n);
  if (!keep) tf.clear();
  tf.resize(static_cast<size_t>(fnum));
}

// maps_ stores the hidden maps first, so map index mp lives at slot mp + NUM_HIDDENMAPS; map
// -NUM_HIDDENMAPS is slot 0, and channels 0 and 1 follow the hidden ones.
Mesh::Mesh() { maps_.resize(2 + NUM_HIDDENMAPS); }

bool Mesh::setNumVerts(int n, bool keep, bool synchSel) {
  numVerts = std::max(0, n);
  if (!keep) verts.clear();
  verts.resize(static_cast<size_t>(numVerts));
  if (synchSel) vertSel.SetSize(numVerts, keep);
  return true;
}

bool Mesh::setNumFaces(int n, bool keep, bool synchSel) {
  numFaces = std::max(0, n);
  if (!keep) faces.clear();
  faces.resize(static_cast<size_t>(numFaces));
  if (synchSel) {
    faceSel.SetSize(numFaces, keep);
    // Edge selection keeps three bits per face, one for each corner edge.
    edgeSel.SetSize(numFaces * 3, keep);
  }
  // Supported maps keep one map face per face.
  for (MeshMap& m : maps_)
    if (m.IsUsed()) m.setNumFaces(numFaces, keep);
  return true;
}

// Only channels 0 and up are cleared and marked unused when keep is false; hidden maps keep their
// data and their slots.
void Mesh::setNumMaps(int ct, bool keep) {
  ct = std::clamp(ct, 0, MAX_MESHMAPS);
  if (!keep) {
    for (int mp = 0; mp < getNumMaps(); ++mp) Map(mp).Clear(), Map(mp).SetUsed(false);
  }
  maps_.resize(static_cast<size_t>(ct + NUM_HIDDENMAPS));
}

bool Mesh::mapSupport(int mp) const {
  if (mp < -NUM_HIDDENMAPS || mp >= getNumMaps()) return false;
  return maps_[static_cast<size_t>(mp + NUM_HIDDENMAPS)].IsUsed();
}

// Enabling a map past the current count grows the count to mp + 1 and keeps the existing maps;
// disabling one past the count does nothing. Asking for the state a map already has returns early,
// so its data is not cleared.
void Mesh::setMapSupport(int mp, bool support) {
  if (mp < -NUM_HIDDENMAPS || mp >= MAX_MESHMAPS) return;
  if (mp >= getNumMaps()) {
    if (!support) return;
    setNumMaps(mp + 1, true);
  }
  MeshMap& m = maps_[static_cast<size_t>(mp + NUM_HIDDENMAPS)];
  if (support == m.IsUsed()) return;
  m.Clear();
  m.SetUsed(support);
  // A newly enabled map gets one map face per mesh face and a single map vertex.
  if (support) {
    m.setNumFaces(numFaces);
    m.setNumVerts(1);
  }
}

void Mesh::setNumMapVerts(int mp, int n, bool keep) {
  if (!mapSupport(mp)) setMapSupport(mp, true);
  // Checked again because setMapSupport ignores indices outside -NUM_HIDDENMAPS..MAX_MESHMAPS-1.
  if (!mapSupport(mp)) return;
  Map(mp).setNumVerts(n, keep);
}

void Mesh::setNumMapFaces(int mp, int n, bool keep) {
  if (!mapSupport(mp)) setMapSupport(mp, true);
  if (!mapSupport(mp)) return;
  Map(mp).setNumFaces(n, keep);
}

int Mesh::getNumMapVerts(int mp) const { return mapSupport(mp) ? Map(mp).vnum : 0; }

UVVert* Mesh::mapVerts(int mp) { return mapSupport(mp) ? Map(mp).tv.data() : nullptr; }

TVFace* Mesh::mapFaces(int mp) { return mapSupport(mp) ? Map(mp).tf.data() : nullptr; }

MeshMap& Mesh::Map(int mp) {
  if (mp < -NUM_HIDDENMAPS || mp >= getNumMaps()) return NullMap();
  return maps_[static_cast<size_t>(mp + NUM_HIDDENMAPS)];
}

const MeshMap& Mesh::Map(int mp) const {
  if (mp < -NUM_HIDDENMAPS || mp >= getNumMaps()) return NullMap();
  return maps_[static_cast<size_t>(mp + NUM_HIDDENMAPS)];
}

// Maps are copied when any of the texture, colour or topology channels is asked for. Without
// SELECT_CHANNEL, the selections are only resized to the counts now held, and their existing bits
// are kept.
void Mesh::DeepCopy(const Mesh* src, ChannelMask channels) {
  if (!src || src == this) return;
  if (channels & GEOM_CHANNEL) { verts = src->verts; numVerts = src->numVerts; }
  if (channels & TOPO_CHANNEL) { faces = src->faces; numFaces = src->numFaces; }
  if (channels & (TEXMAP_CHANNEL | VERTCOLOR_CHANNEL | TOPO_CHANNEL)) maps_ = src->maps_;
  if (channels & SELECT_CHANNEL) {
    vertSel = src->vertSel;
    faceSel = src->faceSel;
    edgeSel = src->edgeSel;
  } else {
    vertSel.SetSize(numVerts, 1);
    faceSel.SetSize(numFaces, 1);
    edgeSel.SetSize(numFaces * 3, 1);
  }
  if (channels & SUBSEL_TYPE_CHANNEL) selLevel = src->selLevel;
}

void Mesh::FreeAll() {
  // Swapping with empty vectors releases the memory as well as the elements; the maps keep their
  // slots.
  std::vector<Point3>().swap(verts);
  std::vector<Face>().swap(faces);
  numVerts = numFaces = 0;
  vertSel.SetSize(0);
  faceSel.SetSize(0);
  edgeSel.SetSize(0);
  for (MeshMap& m : maps_) { m.Clear(); m.SetUsed(false); }
}

void Mesh::ElementFromFace(int f, BitArray& set, void*) const {
  set.SetSize(numFaces);
  if (!ValidIndex(f, numFaces)) return;
  // Face-to-face links across shared vertex pairs, bucketed at the lower vertex.
  std::vector<int> start(static_cast<size_t>(numVerts) + 1, 0);
  for (const Face& fc : faces)
    for (int k = 0; k < 3; ++k) {
      DWORD a = fc.v[k], b = fc.v[(k + 1) % 3];
      if (a < DWORD(numVerts) && b < DWORD(numVerts)) ++start[std::min(a, b) + 1];
    }
  for (int i = 0; i < numVerts; ++i) start[i + 1] += start[i];
  // fill is the write cursor for each bucket during the second pass.
  std::vector<int> fill(start.begin(), start.end() - 1);
  std::vector<std::pair<int, int>> bucket(static_cast<size_t>(start[numVerts]));  // (other vertex, face)
  for (int i = 0; i < numFaces; ++i)
    for (int k = 0; k < 3; ++k) {
      DWORD a = faces[i].v[k], b = faces[i].v[(k + 1) % 3];
      if (a >= DWORD(numVerts) || b >= DWORD(numVerts)) continue;
      bucket[fill[std::min(a, b)]++] = {int(std::max(a, b)), i};
    }
  std::vector<int> stack{f};
  // Faces are marked before they are pushed, so each face enters the stack at most once.
  set.Set(f);
  while (!stack.empty()) {
    int cur = stack.back();
    stack.pop_back();
    for (int k = 0; k < 3; ++k) {
      DWORD a = faces[cur].v[k], b = faces[cur].v[(k + 1) % 3];
      if (a >= DWORD(numVerts) || b >= DWORD(numVerts)) continue;
      int lo = int(std::min(a, b)), hi = int(std::max(a, b));
      for (int j = start[lo]; j < start[lo + 1]; ++j) {
        auto [other, nb] = bucket[j];
        if (other != hi || set[nb]) continue;
        set.Set(nb);
        stack.push_back(nb);
      }
    }
  }
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
  Box3 box;
  for (const Point3& p : verts) box += tm ? p * *tm : p;
  return box;
}

Point3 Mesh::FaceNormal(int f, bool nrmlz) const {
  if (!ValidIndex(f, numFaces)) return Point3(0.0f, 0.0f, 0.0f);
  const Face& fc = faces[f];
  for (DWORD x : fc.v)
    if (x >= DWORD(numVerts)) return Point3(0.0f, 0.0f, 0.0f);
  // Cross product of edges v0→v1 and v1→v2. Unnormalised, its length is twice the triangle's area.
  // Faces with an out-of-range vertex return zero.
  Point3 n = (verts[fc.v[1]] - verts[fc.v[0]]) ^ (verts[fc.v[2]] - verts[fc.v[1]]);
  return nrmlz ? n.Normalize() : n;
}

Point3 Mesh::FaceCenter(int f) const {
  if (!ValidIndex(f, numFaces)) return Point3(0.0f, 0.0f, 0.0f);
  Point3 c(0.0f, 0.0f, 0.0f);
  for (DWORD x : faces[f].v)
    if (x < DWORD(numVerts)) c += verts[x];
  // Always divides by 3, even when out-of-range corners were skipped.
  return c / 3.0f;
}

// Deletes the faces of the set (with their map faces and selection bits); vertices only
// the deleted faces used are reported in isoVert.
void Mesh::DeleteFaceSet(const BitArray& set, BitArray* isoVert) {
  // usedBefore marks the vertices of deleted faces and usedAfter those of kept faces. Faces, map
  // faces and selection bits are compacted in place, which is sound because kept never exceeds i.
  // A vertex is reported as isolated only when a deleted face used it and no kept face does.
  std::vector<char> usedBefore(static_cast<size_t>(numVerts), 0), usedAfter(static_cast<size_t>(numVerts), 0);
  int kept = 0;
  BitArray newFaceSel(numFaces), newEdgeSel(numFaces * 3);
  for (int i = 0; i < numFaces; ++i) {
    bool del = set[i];
    for (DWORD x : faces[i].v)
      if (x < DWORD(numVerts)) (del ? usedBefore : usedAfter)[x] = 1;
    if (del) continue;
    faces[kept] = faces[i];
    newFaceSel.Set(kept, faceSel[i]);
    for (int k = 0; k < 3; ++k) newEdgeSel.Set(kept * 3 + k, edgeSel[i * 3 + k]);
    for (MeshMap& m : maps_)
      if (m.IsUsed() && i < m.fnum) m.tf[kept] = m.tf[i];
    ++kept;
  }
  numFaces = kept;
  faces.resize(static_cast<size_t>(kept));
  for (MeshMap& m : maps_)
    if (m.IsUsed()) m.setNumFaces(kept, true);
  newFaceSel.SetSize(kept, 1);
  newEdgeSel.SetSize(kept * 3, 1);
  faceSel = newFaceSel;
  edgeSel = newEdgeSel;
  if (isoVert) {
    isoVert->SetSize(numVerts);
    for (int i = 0; i < numVerts; ++i)
      if (usedBefore[i] && !usedAfter[i]) isoVert->Set(i);
  }
}

void Mesh::DeleteIsoVerts() {
  // remap starts at -1 and is set to 0 for every vertex a face uses, then becomes the new
  // compacted index in the old order. Selection bits move with their vertices. For 4 vertices with
  // faces using 0, 2 and 3, the map is 0→0, 2→1, 3→2.
  std::vector<int> remap(static_cast<size_t>(numVerts), -1);
  for (const Face& fc : faces)
    for (DWORD x : fc.v)
      if (x < DWORD(numVerts)) remap[x] = 0;
  int n = 0;
  BitArray sel(numVerts);
  for (int i = 0; i < numVerts; ++i) {
    if (remap[i] < 0) continue;
    remap[i] = n;
    verts[n] = verts[i];
    sel.Set(n, vertSel[i]);
    ++n;
  }
  for (Face& fc : faces)
    for (DWORD& x : fc.v) x = x < DWORD(numVerts) ? DWORD(remap[x]) : x;
  numVerts = n;
  verts.resize(static_cast<size_t>(n));
  sel.SetSize(n, 1);
  vertSel = sel;
}
