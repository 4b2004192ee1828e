// Saving and loading poly meshes through chunk streams.
//
// The mesh is a run of chunks inside the caller's chunk:
//   0x0001 header: numv, nume, numf, mesh flags, map channel count (5 x int32)
//   0x0002 vertices: per vertex flags (uint32), x, y, z (float)
//   0x0003 edges: per edge v1, v2, f1, f2, track (int32), flags (uint32)
//   0x0004 faces: per face deg (int32), flags, smoothing group (uint32), material (uint32),
//          then deg vertex indices and deg edge indices (int32)
//   0x0010 one container per live map channel:
//          0x0011 channel (int32), numv, numf (int32), flags (uint32)
//          0x0012 map vertices: x, y, z (float)
//          0x0013 map faces: deg (int32), then deg map vertex indices (int32)
// Unknown chunks are skipped, so later versions can add to the run.
#include <cstring>
#include <vector>

#include "mnmesh.h"

namespace {

enum : unsigned short {
  kMeshHeader = 0x0001,
  kMeshVerts = 0x0002,
  kMeshEdges = 0x0003,
  kMeshFaces = 0x0004,
  kMeshMap = 0x0010,
  kMapHeader = 0x0011,
  kMapVerts = 0x0012,
  kMapFaces = 0x0013,
};

constexpr size_t kVertBytes = 16, kEdgeBytes = 24, kFaceFixedBytes = 16, kMapVertBytes = 12;

// Each chunk is packed into a buffer and written with one call, which keeps saving a mesh
// of millions quick. The buffers are kept per thread: big fresh buffers for every chunk would
// cost more in first-touch page faults than the packing itself.
class Packer {
 public:
  explicit Packer(size_t size, int slot) : bytes_(Scratch(slot)) {
    if (bytes_.size() < size) bytes_.resize(size);
  }
  template <class T>
  void Put(T v) {
    static_assert(sizeof(T) == 4, "mesh chunks hold 32-bit fields");
    if (at_ + 4 > bytes_.size()) bytes_.resize(bytes_.size() * 2 + 64);
    std::memcpy(bytes_.data() + at_, &v, 4);
    at_ += 4;
  }
  void Put(const Point3& p) { Put(p.x), Put(p.y), Put(p.z); }
  ~Packer() {
    // One huge mesh should not pin its size in memory for the rest of the session.
    if (bytes_.capacity() > (size_t(16) << 20)) std::vector<uint8_t>().swap(bytes_);
  }
  IOResult WriteChunk(ISave* isave, unsigned short id) const {
    isave->BeginChunk(id);
    ULONG written = 0;
    IOResult res = isave->Write(bytes_.data(), static_cast<ULONG>(at_), &written);
    isave->EndChunk();
    return res;
  }

 private:
  static std::vector<uint8_t>& Scratch(int slot) {
    thread_local std::vector<uint8_t> buffers[4];
    return buffers[slot];
  }
  std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

// Reads one chunk into a per-thread buffer (see Packer) and takes fields from it, never past
// its end.
class Unpacker {
 public:
  Unpacker() : bytes_(Scratch()) {}
  ~Unpacker() {
    if (bytes_.capacity() > (size_t(16) << 20)) std::vector<uint8_t>().swap(bytes_);
  }
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;
  // Reads the whole current data chunk; false when it cannot be read.
  bool ReadChunk(ILoad* iload) {
    if (iload->CurChunkType() != DATA_CHUNK) return false;
    ULONGLONG n = iload->CurChunkLength();
    if (n > 0xFFFFFFFFull) return false;
    if (bytes_.size() < n) bytes_.resize(static_cast<size_t>(n));
    size_ = static_cast<size_t>(n);
    at_ = 0;
    ULONG got = 0;
    return iload->Read(bytes_.data(), static_cast<ULONG>(n), &got) == IO_OK;
  }
  size_t Left() const { return size_ - at_; }
  template <class T>
  bool Get(T& v) {
    static_assert(sizeof(T) == 4, "mesh chunks hold 32-bit fields");
    if (Left() < 4) return false;
    std::memcpy(&v, bytes_.data() + at_, 4);
    at_ += 4;
    return true;
  }
  bool Get(Point3& p) { return Get(p.x) && Get(p.y) && Get(p.z); }

 private:
  // One reader at a time per thread: the loaders below read their chunks one by one.
  static std::vector<uint8_t>& Scratch() {
    thread_local std::vector<uint8_t> buffer;
    return buffer;
  }
  std::vector<uint8_t>& bytes_;
  size_t size_ = 0, at_ = 0;
};

// An index read from a file: in [0, n), or also -1 where the element may point nowhere.
bool InRange(int x, int n, bool allowNone) { return (x >= 0 && x < n) || (allowNone && x == -1); }

IOResult SaveMap(ISave* isave, int mp, const MNMap& map) {
  isave->BeginChunk(kMeshMap);
  Packer head(16, 0);
  head.Put(mp), head.Put(map.numv), head.Put(map.numf), head.Put(map.ExportFlags());
  IOResult res = head.WriteChunk(isave, kMapHeader);
  Packer verts(static_cast<size_t>(map.numv) * kMapVertBytes, 1);
  for (int i = 0; i < map.numv; ++i) verts.Put(map.v[static_cast<size_t>(i)]);
  if (res == IO_OK) res = verts.WriteChunk(isave, kMapVerts);
  size_t corners = 0;
  for (int i = 0; i < map.numf; ++i) corners += static_cast<size_t>(map.f[static_cast<size_t>(i)].deg);
  Packer faces((static_cast<size_t>(map.numf) + corners) * 4, 2);
  for (int i = 0; i < map.numf; ++i) {
    const MNMapFace& mf = map.f[static_cast<size_t>(i)];
    faces.Put(mf.deg);
    for (int j = 0; j < mf.deg; ++j) faces.Put(mf.tv[static_cast<size_t>(j)]);
  }
  if (res == IO_OK) res = faces.WriteChunk(isave, kMapFaces);
  isave->EndChunk();
  return res;
}

}  // namespace

IOResult MNMesh::Save(ISave* isave) const {
  if (!isave) return IO_ERROR;
  Packer head(20, 0);
  head.Put(numv), head.Put(nume), head.Put(numf), head.Put(ExportFlags()), head.Put(MNum());
  IOResult res = head.WriteChunk(isave, kMeshHeader);

  Packer verts(static_cast<size_t>(numv) * kVertBytes, 1);
  for (int i = 0; i < numv; ++i) {
    const MNVert& vert = v[static_cast<size_t>(i)];
    verts.Put(vert.ExportFlags());
    verts.Put(vert.p);
  }
  if (res == IO_OK) res = verts.WriteChunk(isave, kMeshVerts);

  Packer edges(static_cast<size_t>(nume) * kEdgeBytes, 2);
  for (int i = 0; i < nume; ++i) {
    const MNEdge& ed = e[static_cast<size_t>(i)];
    edges.Put(ed.v1), edges.Put(ed.v2), edges.Put(ed.f1), edges.Put(ed.f2), edges.Put(ed.track);
    edges.Put(ed.ExportFlags());
  }
  if (res == IO_OK) res = edges.WriteChunk(isave, kMeshEdges);

  size_t corners = 0;
  for (int i = 0; i < numf; ++i) corners += static_cast<size_t>(f[static_cast<size_t>(i)].deg);
  Packer faces(static_cast<size_t>(numf) * kFaceFixedBytes + corners * 8, 3);
  for (int i = 0; i < numf; ++i) {
    const MNFace& face = f[static_cast<size_t>(i)];
    faces.Put(face.deg), faces.Put(face.ExportFlags()), faces.Put(face.smGroup);
    faces.Put(static_cast<uint32_t>(face.material));
    for (int j = 0; j < face.deg; ++j) faces.Put(face.vtx[static_cast<size_t>(j)]);
    for (int j = 0; j < face.deg; ++j) faces.Put(face.edg[static_cast<size_t>(j)]);
  }
  if (res == IO_OK) res = faces.WriteChunk(isave, kMeshFaces);

  for (int mp = -NUM_HIDDENMAPS; mp < MNum() && res == IO_OK; ++mp)
    if (MapLive(mp)) res = SaveMap(isave, mp, *M(mp));
  return res;
}

namespace {

struct MeshHeader {
  int numv = 0, nume = 0, numf = 0, maps = 0;
  DWORD flags = 0;
};

bool ReadHeader(ILoad* iload, MeshHeader& h) {
  Unpacker in;
  if (!in.ReadChunk(iload)) return false;
  if (!(in.Get(h.numv) && in.Get(h.nume) && in.Get(h.numf) && in.Get(h.flags) && in.Get(h.maps))) return false;
  return h.numv >= 0 && h.nume >= 0 && h.numf >= 0 && h.maps >= 0 && h.maps <= MAX_MESHMAPS;
}

bool ReadVerts(ILoad* iload, const MeshHeader& h, MNMesh& m) {
  if (iload->CurChunkLength() != static_cast<ULONGLONG>(h.numv) * kVertBytes) return false;
  Unpacker in;
  if (!in.ReadChunk(iload)) return false;
  m.setNumVerts(h.numv);
  for (int i = 0; i < h.numv; ++i) {
    DWORD fl = 0;
    MNVert& vert = *m.V(i);
    if (!in.Get(fl) || !in.Get(vert.p)) return false;
    vert.ImportFlags(fl);
  }
  return true;
}

bool ReadEdges(ILoad* iload, const MeshHeader& h, MNMesh& m) {
  if (iload->CurChunkLength() != static_cast<ULONGLONG>(h.nume) * kEdgeBytes) return false;
  Unpacker in;
  if (!in.ReadChunk(iload)) return false;
  m.setNumEdges(h.nume);
  for (int i = 0; i < h.nume; ++i) {
    MNEdge& ed = *m.E(i);
    DWORD fl = 0;
    if (!(in.Get(ed.v1) && in.Get(ed.v2) && in.Get(ed.f1) && in.Get(ed.f2) && in.Get(ed.track) && in.Get(fl)))
      return false;
    ed.ImportFlags(fl);
    const bool dead = ed.GetFlag(MN_DEAD);
    if (!InRange(ed.v1, h.numv, dead) || !InRange(ed.v2, h.numv, dead) || !InRange(ed.f1, h.numf, true) ||
        !InRange(ed.f2, h.numf, true))
      return false;
  }
  return true;
}

bool ReadFaces(ILoad* iload, const MeshHeader& h, MNMesh& m) {
  // Each face takes at least its fixed fields: a count the chunk cannot hold is refused
  // before anything is allocated for it.
  if (iload->CurChunkLength() < static_cast<ULONGLONG>(h.numf) * kFaceFixedBytes) return false;
  Unpacker in;
  if (!in.ReadChunk(iload)) return false;
  m.setNumFaces(h.numf);
  for (int i = 0; i < h.numf; ++i) {
    MNFace& face = *m.F(i);
    int deg = 0;
    DWORD fl = 0, mat = 0;
    if (!(in.Get(deg) && in.Get(fl) && in.Get(face.smGroup) && in.Get(mat))) return false;
    if (deg < 0 || static_cast<size_t>(deg) > in.Left() / 8 || mat > 0xFFFF) return false;
    face.SetDeg(deg);
    face.ImportFlags(fl);
    face.material = static_cast<MtlID>(mat);
    const bool dead = face.GetFlag(MN_DEAD);
    for (int j = 0; j < deg; ++j)
      if (!in.Get(face.vtx[static_cast<size_t>(j)]) || !InRange(face.vtx[static_cast<size_t>(j)], h.numv, dead))
        return false;
    for (int j = 0; j < deg; ++j)
      if (!in.Get(face.edg[static_cast<size_t>(j)]) || !InRange(face.edg[static_cast<size_t>(j)], h.nume, true))
        return false;
  }
  return in.Left() == 0;
}

bool ReadMapFaces(Unpacker& in, MNMap& map, const MNMesh& m) {
  for (int i = 0; i < map.numf; ++i) {
    int deg = 0;
    if (!in.Get(deg) || deg < 0 || static_cast<size_t>(deg) > in.Left() / 4) return false;
    MNMapFace& mf = *map.F(i);
    mf.SetSize(deg);
    const bool live = !m.F(i)->GetFlag(MN_DEAD);
    // A live face's map face has a map vertex for every corner.
    if (live && deg != m.F(i)->deg) return false;
    for (int j = 0; j < deg; ++j)
      if (!in.Get(mf.tv[static_cast<size_t>(j)]) || !InRange(mf.tv[static_cast<size_t>(j)], map.numv, !live))
        return false;
  }
  return in.Left() == 0;
}

bool ReadMap(ILoad* iload, MNMesh& m) {
  MNMap* map = nullptr;
  bool haveVerts = false, haveFaces = false;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    bool ok = true;
    Unpacker in;
    switch (iload->CurChunkID()) {
      case kMapHeader: {
        int mp = 0, nv = 0, nf = 0;
        DWORD fl = 0;
        ok = !map && in.ReadChunk(iload) && in.Get(mp) && in.Get(nv) && in.Get(nf) && in.Get(fl) &&
             mp >= -NUM_HIDDENMAPS && mp < m.MNum() && nv >= 0 && nf == m.numf && !m.MapLive(mp);
        if (ok) {
          map = m.M(mp);
          map->ImportFlags(fl & ~DWORD(MN_DEAD));
          map->numv = nv;
          map->numf = nf;
        }
        break;
      }
      case kMapVerts:
        ok = map && !haveVerts &&
             iload->CurChunkLength() == static_cast<ULONGLONG>(map->numv) * kMapVertBytes && in.ReadChunk(iload);
        if (ok) {
          map->setNumVerts(map->numv);
          for (int i = 0; i < map->numv && ok; ++i) ok = in.Get(map->v[static_cast<size_t>(i)]);
          haveVerts = true;
        }
        break;
      case kMapFaces:
        ok = map && !haveFaces && iload->CurChunkLength() >= static_cast<ULONGLONG>(map->numf) * 4 &&
             in.ReadChunk(iload);
        if (ok) {
          map->setNumFaces(map->numf);
          ok = ReadMapFaces(in, *map, m);
          haveFaces = true;
        }
        break;
      default:
        break;
    }
    if (iload->CloseChunk() != IO_OK || !ok) return false;
  }
  if (res != IO_END || !map) return false;
  if (!haveVerts) map->setNumVerts(map->numv);
  // Faces are required: a live channel has a map face for every mesh face.
  return haveFaces || map->numf == 0;
}

}  // namespace

IOResult MNMesh::Load(ILoad* iload) {
  if (!iload) return IO_ERROR;
  MNMesh m;
  MeshHeader h;
  bool haveHeader = false, haveVerts = false, haveEdges = false, haveFaces = false;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    bool ok = true;
    // The header comes first; the element chunks are read against its counts.
    switch (iload->CurChunkID()) {
      case kMeshHeader:
        ok = !haveHeader && ReadHeader(iload, h);
        if (ok) m.SetMapNum(h.maps);
        haveHeader = true;
        break;
      case kMeshVerts:
        ok = haveHeader && !haveVerts && ReadVerts(iload, h, m);
        haveVerts = true;
        break;
      case kMeshEdges:
        ok = haveHeader && !haveEdges && ReadEdges(iload, h, m);
        haveEdges = true;
        break;
      case kMeshFaces:
        ok = haveHeader && !haveFaces && ReadFaces(iload, h, m);
        haveFaces = true;
        break;
      case kMeshMap:  // checked against the faces, so it follows them
        ok = haveFaces && iload->CurChunkType() == CONTAINER_CHUNK && ReadMap(iload, m);
        break;
      default:
        break;
    }
    if (iload->CloseChunk() != IO_OK || !ok) return IO_ERROR;
  }
  if (res != IO_END || !haveHeader) return IO_ERROR;
  // Every counted element must have come with the file.
  if ((h.numv > 0 && !haveVerts) || (h.nume > 0 && !haveEdges) || (h.numf > 0 && !haveFaces)) return IO_ERROR;
  if (!haveVerts) m.setNumVerts(0);
  if (!haveEdges) m.setNumEdges(0);
  if (!haveFaces) m.setNumFaces(0);
  m.ImportFlags(h.flags);
  // An edge list that does not describe the faces is rebuilt rather than trusted: the
  // operations of a filled-in mesh follow its links without checking them.
  if (m.GetFlag(MN_MESH_FILLED_IN) && !m.EdgesMatchFaces()) {
    m.ClearFlag(MN_MESH_FILLED_IN);
    m.FillInMesh();
  }
  *this = std::move(m);
  return IO_OK;
}
