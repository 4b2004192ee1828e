// The host classes' own data in scene files: nodes, triangle meshes and spline shapes, and
// the exact copy of chunks the host does not understand. Every reader checks counts
// against the bytes there and indices against the counts before it uses them.
#include <cmath>

#include "shape.h"
#include "inode.h"
#include "mesh.h"
#include "scenefile_internal.h"
#include "spline3d.h"

namespace scenefile {

namespace {

// Ids of the chunks nested inside a record's data by the Save functions below; each loader skips
// ids it does not handle instead of refusing them.
enum : unsigned short {
  kNodeFields = 0x0040,
  kMeshHeader = 0x0050,
  kMeshVerts = 0x0051,
  kMeshFaces = 0x0052,
  kMeshMap = 0x0053,
  kShapeHeader = 0x0060,
  kShapeSpline = 0x0061,
};

// Bits of the node flags word, one per node state; a hidden, renderable node that is not in a
// group is written as 4 | 8 = 12, and LoadNodeData tests each bit on its own.
constexpr uint32_t kGroupHead = 1, kGroupMember = 2, kHidden = 4, kRenderable = 8;

// Accepts only the inclusive range KTYPE_AUTO to KTYPE_BEZIER_CORNER; used for a spline's initial
// and draw types and for each knot's type.
bool KnotType(int t) { return t >= KTYPE_AUTO && t <= KTYPE_BEZIER_CORNER; }

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Checks all four rows, including the translation row, because Fields::Get(Matrix3) reads four
// rows.
bool Finite(const Matrix3& m) {
  for (int r = 0; r < 4; ++r)
    if (!Finite(m.GetRow(r))) return false;
  return true;
}

// Runs body for each chunk of the current container: body returns false to refuse the data.
template <class Body>
IOResult ForEachChunk(ILoad* iload, Body body) {
  // The loop ends at the first OpenChunk result that is not IO_OK; only IO_END, which means the
  // container is used up, counts as success.
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    bool ok = body(iload->CurChunkID());
    // CloseChunk runs even when body refuses, so the stream stays balanced before the error is
    // returned.
    if (iload->CloseChunk() != IO_OK || !ok) return IO_ERROR;
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}

}  // namespace

// A data chunk's bytes go into the writer's current chunk; a container is walked recursively,
// opening the same id on the writer for each child so the copy keeps the original nesting.
IOResult CopyChunks(ILoad* from, ISave* to) {
  if (from->CurChunkType() == DATA_CHUNK) {
    std::vector<uint8_t> bytes(static_cast<size_t>(from->CurChunkLength()));
    ULONG got = 0;
    from->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    // A zero-byte read writes nothing and still succeeds, so empty data chunks copy as empty.
    return got ? to->Write(bytes.data(), got, nullptr) : IO_OK;
  }
  IOResult res;
  while ((res = from->OpenChunk()) == IO_OK) {
    to->BeginChunk(from->CurChunkID());
    IOResult inner = CopyChunks(from, to);
    // Both sides are closed before an inner failure is returned, so begin/end stay paired on
    // writer and reader.
    to->EndChunk();
    from->CloseChunk();
    if (inner != IO_OK) return inner;
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}

// --- nodes ---

IOResult SaveNodeData(INode* node, int parentRecord, ISave* isave) {
  // Field order is parent record, name, transform at time 0, offset position, rotation as x, y, z,
  // w, offset scale, flags, wire colour, layer; LoadNodeData reads exactly this order, so the two
  // must change together.
  Bytes b;
  b.Put(static_cast<int32_t>(parentRecord));
  b.PutText(node->GetName());
  b.Put(node->GetNodeTM(0));
  b.Put(node->GetObjOffsetPos());
  Quat q = node->GetObjOffsetRot();
  b.Put(q.x), b.Put(q.y), b.Put(q.z), b.Put(q.w);
  b.Put(node->GetObjOffsetScale());
  uint32_t flags = (node->IsGroupHead() ? kGroupHead : 0) | (node->IsGroupMember() ? kGroupMember : 0) |
                   (node->IsHidden() ? kHidden : 0) | (node->Renderable() ? kRenderable : 0);
  b.Put(flags);
  b.Put(static_cast<uint32_t>(node->GetWireColor()));
  b.PutText(node->LayerName());
  return b.WriteChunk(isave, kNodeFields);
}

// Exactly one kNodeFields chunk is required; a second one is refused through seen, and chunks with
// other ids are skipped.
IOResult LoadNodeData(INode* node, int& parentRecord, ILoad* iload) {
  bool seen = false;
  IOResult res = ForEachChunk(iload, [&](unsigned short id) {
    if (id != kNodeFields) return true;
    Fields in;
    int32_t parent = -1;
    std::wstring name, layer;
    Matrix3 tm;
    Point3 pos, scale;
    Quat q;
    uint32_t flags = 0, wire = 0;
    // Every field is read and checked before any setter runs, so a refused chunk leaves node as it
    // was.
    if (seen || !in.ReadChunk(iload) || !in.Get(parent) || !in.GetText(name) || !in.Get(tm) || !in.Get(pos) ||
        !in.Get(q.x) || !in.Get(q.y) || !in.Get(q.z) || !in.Get(q.w) || !in.Get(scale) || !in.Get(flags) ||
        !in.Get(wire) || !in.GetText(layer))
      return false;
    if (!Finite(tm) || !Finite(pos) || !Finite(scale) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
        !std::isfinite(q.z) || !std::isfinite(q.w))
      return false;
    seen = true;
    parentRecord = parent;
    node->SetName(name.c_str());
    node->SetNodeTM(0, tm);
    node->SetObjOffsetPos(pos);
    node->SetObjOffsetRot(q);
    node->SetObjOffsetScale(scale);
    node->SetGroupHead((flags & kGroupHead) != 0);
    node->SetGroupMember((flags & kGroupMember) != 0);
    node->Hide((flags & kHidden) != 0);
    node->SetRenderable((flags & kRenderable) != 0);
    node->SetWireColor(wire);
    node->SetLayerName(layer);
    return true;
  });
  // Fails when no kNodeFields chunk was found, even if the container itself read cleanly.
  return res == IO_OK && seen ? IO_OK : IO_ERROR;
}

// --- triangle meshes ---

IOResult SaveMeshData(const Mesh& mesh, ISave* isave) {
  // The header with counts comes first, then the vertex chunk, the face chunk and one chunk per
  // supported map channel; after the first failed write the later chunks are skipped and that
  // result is returned.
  Bytes head;
  head.Put(static_cast<int32_t>(mesh.numVerts)), head.Put(static_cast<int32_t>(mesh.numFaces));
  head.Put(static_cast<int32_t>(mesh.getNumMaps())), head.Put(static_cast<uint32_t>(mesh.selLevel));
  IOResult res = head.WriteChunk(isave, kMeshHeader);
  Bytes verts;
  for (int i = 0; i < mesh.numVerts; ++i) verts.Put(mesh.verts[static_cast<size_t>(i)]);
  if (res == IO_OK) res = verts.WriteChunk(isave, kMeshVerts);
  Bytes faces;
  for (int i = 0; i < mesh.numFaces; ++i) {
    const Face& f = mesh.faces[static_cast<size_t>(i)];
    // 20 bytes per face (three indices, smoothing group, flags); LoadMeshData checks the face
    // chunk against this size.
    faces.Put(f.v[0]), faces.Put(f.v[1]), faces.Put(f.v[2]), faces.Put(f.smGroup), faces.Put(f.flags);
  }
  if (res == IO_OK) res = faces.WriteChunk(isave, kMeshFaces);
  // Hidden channels have negative indices, so the loop starts at -NUM_HIDDENMAPS; each map chunk
  // holds the channel, the two counts, the vertices and then the index triples.
  for (int mp = -NUM_HIDDENMAPS; mp < mesh.getNumMaps() && res == IO_OK; ++mp) {
    if (!mesh.mapSupport(mp)) continue;
    const MeshMap& map = mesh.Map(mp);
    Bytes b;
    b.Put(static_cast<int32_t>(mp)), b.Put(static_cast<int32_t>(map.vnum)), b.Put(static_cast<int32_t>(map.fnum));
    for (int i = 0; i < map.vnum; ++i) b.Put(map.tv[static_cast<size_t>(i)]);
    for (int i = 0; i < map.fnum; ++i) {
      const TVFace& tf = map.tf[static_cast<size_t>(i)];
      b.Put(tf.t[0]), b.Put(tf.t[1]), b.Put(tf.t[2]);
    }
    res = b.WriteChunk(isave, kMeshMap);
  }
  return res;
}

// Builds into a local mesh and moves it into out only on success, so a failed load leaves out
// untouched.
IOResult LoadMeshData(Mesh& out, ILoad* iload) {
  Mesh mesh;
  int32_t numVerts = -1, numFaces = -1, numMaps = 0;
  bool haveVerts = false, haveFaces = false;
  IOResult res = ForEachChunk(iload, [&](unsigned short id) {
    Fields in;
    switch (id) {
      case kMeshHeader: {
        uint32_t selLevel = 0;
        // numVerts stays -1 until the header is read, which refuses a second header here and
        // refuses vertex or face chunks that arrive before it.
        if (numVerts >= 0 || !in.ReadChunk(iload) || !in.Get(numVerts) || !in.Get(numFaces) || !in.Get(numMaps) ||
            !in.Get(selLevel))
          return false;
        if (numVerts < 0 || numFaces < 0 || numMaps < 0 || numMaps > MAX_MESHMAPS) return false;
        mesh.selLevel = selLevel;
        return true;
      }
      case kMeshVerts: {
        // Fits refuses a count larger than the bytes can hold before setNumVerts allocates: a
        // 120-byte chunk allows at most 10 vertices of 12 bytes each.
        if (numVerts < 0 || haveVerts || !in.ReadChunk(iload) || !in.Fits(static_cast<uint64_t>(numVerts), 12))
          return false;
        mesh.setNumVerts(numVerts);
        for (int i = 0; i < numVerts; ++i)
          if (!in.Get(mesh.verts[static_cast<size_t>(i)])) return false;
        haveVerts = true;
        // Leftover bytes after the last vertex also refuse the chunk, so its size must match
        // exactly.
        return in.Left() == 0;
      }
      case kMeshFaces: {
        if (numFaces < 0 || haveFaces || !in.ReadChunk(iload) || !in.Fits(static_cast<uint64_t>(numFaces), 20))
          return false;
        mesh.setNumFaces(numFaces);
        for (int i = 0; i < numFaces; ++i) {
          Face& f = mesh.faces[static_cast<size_t>(i)];
          if (!in.Get(f.v[0]) || !in.Get(f.v[1]) || !in.Get(f.v[2]) || !in.Get(f.smGroup) || !in.Get(f.flags))
            return false;
          // Indices are checked against the header's vertex count, so faces are valid even if
          // their chunk comes before the vertex chunk.
          for (DWORD v : f.v)
            if (v >= static_cast<DWORD>(numVerts)) return false;
        }
        haveFaces = true;
        return in.Left() == 0;
      }
      case kMeshMap: {
        int32_t mp = 0, vnum = 0, fnum = 0;
        // A map chunk needs the face chunk first, because every channel must have exactly numFaces
        // map faces.
        if (!haveFaces || !in.ReadChunk(iload) || !in.Get(mp) || !in.Get(vnum) || !in.Get(fnum)) return false;
        // A channel has a map face for every face; its vertices follow from the bytes.
        if (mp < -NUM_HIDDENMAPS || mp >= numMaps || mesh.mapSupport(mp) || fnum != numFaces || vnum < 0 ||
            !in.Fits(static_cast<uint64_t>(vnum), 12))
          return false;
        mesh.setMapSupport(mp, true);
        mesh.setNumMapVerts(mp, vnum);
        mesh.setNumMapFaces(mp, fnum);
        MeshMap& map = mesh.Map(mp);
        for (int i = 0; i < vnum; ++i)
          if (!in.Get(map.tv[static_cast<size_t>(i)])) return false;
        // Checked again after the vertices, since only the bytes left must hold fnum triples of 12
        // bytes.
        if (!in.Fits(static_cast<uint64_t>(fnum), 12)) return false;
        for (int i = 0; i < fnum; ++i) {
          TVFace& tf = map.tf[static_cast<size_t>(i)];
          if (!in.Get(tf.t[0]) || !in.Get(tf.t[1]) || !in.Get(tf.t[2])) return false;
          for (DWORD t : tf.t)
            if (t >= static_cast<DWORD>(vnum)) return false;
        }
        return in.Left() == 0;
      }
      default:
        return true;
    }
  });
  // The header is required; a non-zero count also needs its chunk, while a zero count may come
  // without one.
  if (res != IO_OK || numVerts < 0 || (numVerts > 0 && !haveVerts) || (numFaces > 0 && !haveFaces)) return IO_ERROR;
  if (!haveVerts) mesh.setNumVerts(0);
  if (!haveFaces) mesh.setNumFaces(0);
  out = std::move(mesh);
  return IO_OK;
}

// --- spline shapes ---

IOResult SaveShapeData(const BezierShape& shape, ISave* isave) {
  // Header of steps, optimize, adaptive and spline count, then one chunk per spline; each knot
  // takes 48 bytes (two types, three points, material), the size LoadShapeData checks against.
  Bytes head;
  head.Put(static_cast<int32_t>(shape.steps)), head.Put(static_cast<int32_t>(shape.optimize));
  head.Put(static_cast<int32_t>(shape.adaptive)), head.Put(static_cast<int32_t>(shape.splineCount));
  IOResult res = head.WriteChunk(isave, kShapeHeader);
  for (int s = 0; s < shape.splineCount && res == IO_OK; ++s) {
    const Spline3D* sp = shape.GetSpline(s);
    Bytes b;
    b.Put(static_cast<int32_t>(sp->GetInitialKnotType())), b.Put(static_cast<int32_t>(sp->GetDrawType()));
    b.Put(static_cast<int32_t>(sp->GetParmType())), b.Put(static_cast<int32_t>(sp->Closed()));
    b.Put(static_cast<int32_t>(sp->KnotCount()));
    for (int k = 0; k < sp->KnotCount(); ++k) {
      // The handles the curve uses, so automatic knots come back on the same curve.
      b.Put(static_cast<int32_t>(sp->GetKnotType(k))), b.Put(static_cast<int32_t>(sp->GetLineType(k)));
      b.Put(sp->GetKnotPoint(k)), b.Put(sp->GetInVec(k)), b.Put(sp->GetOutVec(k));
      b.Put(static_cast<int32_t>(sp->GetMatID(k)));
    }
    res = b.WriteChunk(isave, kShapeSpline);
  }
  return res;
}

// The header must come before any spline chunk; a spline beyond the header's count is refused, and
// at the end the number read must equal that count.
IOResult LoadShapeData(BezierShape& out, ILoad* iload) {
  BezierShape shape;
  int32_t count = -1;
  IOResult res = ForEachChunk(iload, [&](unsigned short id) {
    Fields in;
    if (id == kShapeHeader) {
      int32_t steps = 0, optimize = 0, adaptive = 0;
      // steps is limited to 0 through 100, and a negative spline count is refused.
      if (count >= 0 || !in.ReadChunk(iload) || !in.Get(steps) || !in.Get(optimize) || !in.Get(adaptive) ||
          !in.Get(count) || count < 0 || steps < 0 || steps > 100)
        return false;
      shape.steps = steps;
      shape.optimize = optimize ? TRUE : FALSE;
      shape.adaptive = adaptive ? TRUE : FALSE;
      return true;
    }
    if (id != kShapeSpline) return true;
    int32_t itype = 0, dtype = 0, ptype = 0, closed = 0, knots = 0;
    if (count < 0 || shape.splineCount >= count || !in.ReadChunk(iload) || !in.Get(itype) || !in.Get(dtype) ||
        !in.Get(ptype) || !in.Get(closed) || !in.Get(knots) || knots < 0 || !in.Fits(static_cast<uint64_t>(knots), 48))
      return false;
    if (!KnotType(itype) || !KnotType(dtype) || ptype < PARM_UNIFORM || ptype > PARM_CUSTOM) return false;
    // The spline is added to the local shape before its knots are read; if a knot fails, the whole
    // load fails and that shape is dropped.
    Spline3D* sp = shape.NewSpline(itype, dtype, ptype);
    for (int k = 0; k < knots; ++k) {
      int32_t ktype = 0, ltype = 0, mat = 0;
      Point3 p, vin, vout;
      if (!in.Get(ktype) || !in.Get(ltype) || !in.Get(p) || !in.Get(vin) || !in.Get(vout) || !in.Get(mat)) return false;
      if (!KnotType(ktype) || (ltype != LTYPE_CURVE && ltype != LTYPE_LINE) ||
          !Finite(p) || !Finite(vin) || !Finite(vout))
        return false;
      sp->AddKnot(SplineKnot(ktype, ltype, p, vin, vout, mat));
    }
    // Closure is set only after every knot is added, and the bezier points are computed after
    // that, so they use the final knot list and closure.
    sp->SetClosed(closed ? 1 : 0);
    sp->ComputeBezPoints();
    return true;
  });
  if (res != IO_OK || count < 0 || shape.splineCount != count) return IO_ERROR;
  // Selections and the geometry cache are refreshed once every spline is in, and out is assigned
  // only on success.
  shape.UpdateSels();
  shape.InvalidateGeomCache();
  out = shape;
  return IO_OK;
}

}  // namespace scenefile
