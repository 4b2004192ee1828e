// Scene files: writing the scene as a table of records (one per node, object, modifier,
// parameter block and material, shared ones once) and reading such a table back into a new
// scene that replaces the current one only when all of it could be built.
#include "ilayer.h"
#include "scenefile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "control.h"
#include "dummy.h"
#include "hold.h"
#include "ilayer.h"
#include "inode.h"
#include "iparamb2.h"
#include "maxapi.h"
#include "modstack.h"
#include "mtl.h"
#include "plugapi.h"
#include "polyobj.h"
#include "scenefile_internal.h"
#include "splshape.h"
#include "stdmat.h"
#include "triobj.h"
#include "units.h"

using namespace scenefile;

namespace {

// The eight bytes every scene file starts with; CheckPreamble compares them before anything else
// is read, and HostIsSceneFile compares only them.
constexpr char kSignature[8] = {'B', 'V', 'N', 'S', 'C', 'E', 'N', 'E'};
// Far deeper than scenes nest references or nodes, well within what the host's recursive
// walks take.
constexpr int kMaxNesting = 1000;
// Signature, version, checksum of the body, length of the body.
constexpr size_t kPreambleSize = 8 + 4 + 4 + 8;

// Chunk ids used inside a record's data chunk by the built-in classes: WriteData and WriteContexts
// write them, and LoadData, BuildStack and their helpers look for them. Any other id found there
// is skipped on reading.
enum : unsigned short {
  kContext = 0x0030,
  kContextBox = 0x0031,
  kContextLocal = 0x0032,
  kMaterial = 0x0070,
  kMultiMaterial = 0x0071,
  kMaterialOpacity = 0x0072,
  kDoubleSidedMaterial = 0x0073,
  kBitmapTexture = 0x0080,
  kDummyBox = 0x0090,
};

// Class ids with a zero second part, matched exactly by CreateKnown and AsExactly; kBlockClass is
// the class parameter block records are saved and recognised under.
const Class_ID kNodeClass(BASENODE_CLASS_ID, 0);
const Class_ID kDerivedClass(DERIVOB_CLASS_ID, 0);
const Class_ID kBlockClass(0x82, 0);
const Class_ID kStdMtlClass(DMTL_CLASS_ID, 0);
const Class_ID kMultiMtlClass(MULTI_CLASS_ID, 0);
const Class_ID kDoubleSidedClass(DOUBLESIDED_CLASS_ID, 0);
const Class_ID kBitmapTexClass(BMTEX_CLASS_ID, 0);
const Class_ID kDummyClass(DUMMY_CLASS_ID, 0);

// What a record is to the host, found from the object itself (never from what a file says).
enum class Kind { Node, Derived, Object, Modifier, Material, Texmap, Block, Other };

// The first cast that succeeds decides the kind, so a derived object is Kind::Derived even though
// it would also pass a later cast. Modifiers are tested before plain objects for the same reason.
Kind KindOf(ReferenceTarget* t) {
  if (dynamic_cast<INode*>(t)) return Kind::Node;
  if (dynamic_cast<IDerivedObject*>(t)) return Kind::Derived;
  if (dynamic_cast<Modifier*>(t)) return Kind::Modifier;
  if (dynamic_cast<Object*>(t)) return Kind::Object;
  if (dynamic_cast<Mtl*>(t)) return Kind::Material;
  if (dynamic_cast<Texmap*>(t)) return Kind::Texmap;
  if (dynamic_cast<IParamBlock2*>(t)) return Kind::Block;
  return Kind::Other;
}

// t as a T when it is exactly of class cid: a class derived from it is another class, with
// data of its own.
template <class T>
T* AsExactly(ReferenceTarget* t, const Class_ID& cid) {
  // A subclass with its own ClassID fails the second test and gets nullptr, so WriteData and
  // LoadData hand it to its own Save and Load instead of the built-in code for the base class.
  auto* p = dynamic_cast<T*>(t);
  return p && p->ClassID() == cid ? p : nullptr;
}
// One helper per built-in class that this file writes and reads field by field instead of through
// the object's own Save.
PolyObject* AsPoly(ReferenceTarget* t) { return AsExactly<PolyObject>(t, polyObjectClassID); }
TriObject* AsTri(ReferenceTarget* t) { return AsExactly<TriObject>(t, triObjectClassID); }
SplineShape* AsSpline(ReferenceTarget* t) { return AsExactly<SplineShape>(t, splineShapeClassID); }
StdMat2* AsStdMtl(ReferenceTarget* t) { return AsExactly<StdMat2>(t, kStdMtlClass); }
MultiMtl* AsMultiMtl(ReferenceTarget* t) { return AsExactly<MultiMtl>(t, kMultiMtlClass); }
DoubleSidedMtl* AsDoubleSided(ReferenceTarget* t) { return AsExactly<DoubleSidedMtl>(t, kDoubleSidedClass); }
BitmapTex* AsBitmapTex(ReferenceTarget* t) { return AsExactly<BitmapTex>(t, kBitmapTexClass); }
DummyObject* AsDummy(ReferenceTarget* t) { return AsExactly<DummyObject>(t, kDummyClass); }

// References a record lists. A bitmap texture's crop block is its own data, kept inside
// its record: the block's class belongs to no descriptor a reader could find it by.
int SavedRefCount(ReferenceTarget* t) { return AsBitmapTex(t) ? 0 : t->NumRefs(); }

// The bitmap texture's crop parameters, in the order they are saved.
constexpr ParamID kCropFloats[] = {bmtex_clipu, bmtex_clipv, bmtex_clipw, bmtex_cliph};

// The class a record is saved under: a placeholder's is the one its file gave.
std::pair<SClass_ID, Class_ID> ClassOf(ReferenceTarget* t) {
  // A placeholder reports its own class at run time, so the class read from the file is used
  // instead; saving the scene again keeps what the file said.
  if (MissingHolder* m = AsMissing(t)) return {m->record.sclass, m->record.cid};
  return {t->SuperClassID(), t->ClassID()};
}

// For example, superclass 0x10 with class (1, 2) gives "0x10 (0x00000001, 0x00000002)".
std::string ClassText(SClass_ID s, Class_ID c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "0x%lX (0x%08lX, 0x%08lX)", static_cast<unsigned long>(s),
                static_cast<unsigned long>(c.PartA()), static_cast<unsigned long>(c.PartB()));
  return buf;
}

// ---------------------------------------------------------------------------------------
// Writing

class SceneWriter {
 public:
  // The body of the file into body, its preamble into preamble.
  bool Write(MemorySave& body, std::vector<uint8_t>& preamble, std::string& error) {
    // Collect must run first: the header stores the record count and every reference index comes
    // from index_.
    Collect();
    body.Reserve(EstimatedSize());
    Bytes header;
    // ParseRecords later requires exactly this many records inside kRecords.
    header.Put(static_cast<uint32_t>(records_.size()));
    header.WriteChunk(&body, kHeader);
    WriteSettings(&body);
    body.BeginChunk(kRecords);
    // Records are written in index order, so a record's position in the file is the index other
    // records use to point at it.
    for (size_t i = 0; i < records_.size(); ++i) {
      if (WriteRecord(&body, records_[i]) != IO_OK) {
        error = "cannot save " + Describe(records_[i]) + ": its data could not be written";
        return false;
      }
    }
    body.EndChunk();
    // An object whose Save leaves a chunk open, or closes one it did not open, leaves the depth
    // nonzero. The file is refused then, because the reader could not find the record boundaries.
    if (!body.Ok() || body.CurChunkDepth() != 0) {
      error = "cannot save the scene: an object wrote chunks that do not nest";
      return false;
    }
    const std::vector<uint8_t>& b = body.Bytes();
    // The preamble is kPreambleSize (24) bytes: the signature, then version, checksum and body
    // length. They are copied as raw host-order bytes, and CheckPreamble reads them back with
    // memcpy the same way.
    preamble.assign(kSignature, kSignature + 8);
    uint32_t version = kSceneFileVersion;
    // crc32(0, nullptr, 0) yields zlib's starting value, and the CRC covers only the body, not the
    // preamble.
    uint32_t crc = static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), b.data(), b.size()));
    uint64_t length = b.size();
    const auto* pv = reinterpret_cast<const uint8_t*>(&version);
    const auto* pc = reinterpret_cast<const uint8_t*>(&crc);
    const auto* pl = reinterpret_cast<const uint8_t*>(&length);
    preamble.insert(preamble.end(), pv, pv + 4);
    preamble.insert(preamble.end(), pc, pc + 4);
    preamble.insert(preamble.end(), pl, pl + 8);
    return true;
  }

 private:
  // Returns the existing index when t was already added, so an object shared by several holders
  // becomes one record. For example, two nodes using one material both get the index from the
  // first call.
  int Add(ReferenceTarget* t) {
    auto [it, added] = index_.emplace(t, static_cast<int>(records_.size()));
    if (added) records_.push_back(t);
    return it->second;
  }

  // Nodes first, parents before children; then everything they reach through references.
  // Nodes outside the scene (deleted but still held) are not saved: references to them
  // are saved as empty.
  void Collect() {
    // records_ grows while the loop runs and its size is read again on each pass, so objects added
    // by one record are themselves scanned. The result is a breadth-first walk from the nodes.
    for (INode* n : HostSceneNodes()) Add(n);
    for (size_t i = 0; i < records_.size(); ++i) {
      ReferenceTarget* t = records_[i];
      for (int j = 0; j < SavedRefCount(t); ++j) {
        ReferenceTarget* r = t->GetReference(j);
        if (r && !dynamic_cast<INode*>(r)) Add(r);
      }
    }
  }

  // Room for the meshes, so that the body is not copied over and over as it grows.
  size_t EstimatedSize() const {
    // 64 KiB, plus 256 bytes a record, plus a per-element guess for meshes. This only reserves
    // space; the body can still grow past it.
    size_t bytes = size_t(1) << 16;
    for (ReferenceTarget* t : records_) {
      bytes += 256;
      if (PolyObject* poly = AsPoly(t)) {
        const MNMesh& m = poly->mm;
        bytes += size_t(m.numv) * 16 + size_t(m.nume) * 24 + size_t(m.numf) * 48;
        // Map channels run from -NUM_HIDDENMAPS, so the hidden channels are counted as well as the
        // numbered ones.
        for (int mp = -NUM_HIDDENMAPS; mp < m.MNum(); ++mp)
          if (m.MapLive(mp)) bytes += size_t(m.M(mp)->numv) * 12 + size_t(m.M(mp)->numf) * 20;
      } else if (TriObject* tri = AsTri(t)) {
        bytes += size_t(tri->mesh.numVerts) * 12 + size_t(tri->mesh.numFaces) * 32;
      }
    }
    return bytes;
  }

  // Gives -1 for objects that Collect did not add, such as nodes outside the scene. Such
  // references are then saved as empty.
  int IndexOf(ReferenceTarget* t) const {
    auto it = index_.find(t);
    return it == index_.end() ? -1 : it->second;
  }

  // Used only in save error messages: nodes by name, everything else by class.
  std::string Describe(ReferenceTarget* t) const {
    if (auto* n = dynamic_cast<INode*>(t)) return "node " + HostChunkUtf8(n->GetName());
    return "object of class " + ClassText(t->SuperClassID(), t->ClassID());
  }

  // Writes the unit type, unit scale and current time. ParseBody accepts the chunk only when the
  // type lies between inches and kilometres and the scale is finite and positive.
  void WriteSettings(ISave* isave) {
    int type = UNITS_INCHES;
    float scale = 1.0f;
    GetSystemUnitInfo(&type, &scale);
    Bytes b;
    b.Put(static_cast<int32_t>(type)), b.Put(scale), b.Put(static_cast<int32_t>(GetCOREInterface()->GetTime()));
    b.WriteChunk(isave, kSettings);
  }

  // Writes the class chunk, then the references chunk, then the data. EndChunk runs even after a
  // failure, so chunk nesting stays balanced and Write can report the error.
  IOResult WriteRecord(ISave* isave, ReferenceTarget* t) {
    isave->BeginChunk(kRecord);
    MissingHolder* missing = AsMissing(t);
    Bytes cls;
    auto [sclass, cid] = ClassOf(t);
    cls.Put(static_cast<uint32_t>(sclass));
    cls.Put(static_cast<uint32_t>(cid.PartA())), cls.Put(static_cast<uint32_t>(cid.PartB()));
    IOResult res = cls.WriteChunk(isave, kRecordClass);
    Bytes refs;
    const int numRefs = SavedRefCount(t);
    refs.Put(static_cast<uint32_t>(numRefs));
    for (int j = 0; j < numRefs; ++j) {
      ReferenceTarget* r = t->GetReference(j);
      int index = r ? IndexOf(r) : -1;
      // An empty reference is saved as index -1 with class (0, 0, 0). Each reference takes 16
      // bytes, which is what ParseRecord's Fits(n, 16) assumes.
      auto [s, c] = index < 0 ? std::pair<SClass_ID, Class_ID>(0, Class_ID(0, 0)) : ClassOf(r);
      refs.Put(static_cast<int32_t>(index));
      refs.Put(static_cast<uint32_t>(s)), refs.Put(static_cast<uint32_t>(c.PartA())), refs.Put(static_cast<uint32_t>(c.PartB()));
    }
    if (res == IO_OK) res = refs.WriteChunk(isave, kRecordRefs);
    if (res == IO_OK) res = missing ? WriteMissing(isave, *missing) : WriteKnown(isave, t);
    isave->EndChunk();
    return res;
  }

  // record.chunks is the wrapper built by RestOf. OpenChunk enters the wrapper and CopyChunks
  // writes its children back out, so a class this host cannot make keeps its block and data chunks
  // unchanged.
  IOResult WriteMissing(ISave* isave, MissingHolder& missing) {
    if (missing.record.chunks.empty()) return IO_OK;
    MemoryLoad in(missing.record.chunks);
    if (in.OpenChunk() != IO_OK) return IO_ERROR;
    return CopyChunks(&in, isave);
  }

  // A parameter block also records its ID and its owner's class. CreateKnown needs them to find
  // the block descriptor again through the owner's ClassDesc2.
  IOResult WriteKnown(ISave* isave, ReferenceTarget* t) {
    if (auto* pb = dynamic_cast<IParamBlock2*>(t)) {
      ClassDesc2* cd = pb->GetDesc()->cd;
      Bytes block;
      block.Put(static_cast<int32_t>(pb->ID()));
      block.Put(static_cast<uint32_t>(cd ? cd->SuperClassID() : 0));
      block.Put(static_cast<uint32_t>(cd ? cd->ClassID().PartA() : 0xFFFFFFFF));
      block.Put(static_cast<uint32_t>(cd ? cd->ClassID().PartB() : 0xFFFFFFFF));
      if (block.WriteChunk(isave, kRecordBlock) != IO_OK) return IO_ERROR;
    }
    isave->BeginChunk(kRecordData);
    IOResult res = WriteData(isave, t);
    isave->EndChunk();
    return res;
  }

  // A node's parent is stored as a record index, or -1 for a child of the root. HostSceneNodes
  // lists parents before children, so that index is lower than the node's own, which LoadData
  // requires.
  IOResult WriteData(ISave* isave, ReferenceTarget* t) {
    if (auto* node = dynamic_cast<INode*>(t)) {
      INode* parent = node->GetParentNode();
      return SaveNodeData(node, parent && !parent->IsRootNode() ? IndexOf(parent) : -1, isave);
    }
    if (auto* derived = dynamic_cast<IDerivedObject*>(t)) return WriteContexts(isave, derived);
    if (PolyObject* poly = AsPoly(t)) return poly->mm.Save(isave);
    if (TriObject* tri = AsTri(t)) return SaveMeshData(tri->mesh, isave);
    if (SplineShape* spline = AsSpline(t)) return SaveShapeData(spline->shape, isave);
    if (StdMat2* mtl = AsStdMtl(t)) {
      Bytes b;
      // The name and diffuse colour go in kMaterial and the opacity in its own chunk. LoadMaterial
      // requires the first but treats kMaterialOpacity as optional.
      b.PutText(mtl->GetName().str());
      Color c = mtl->GetDiffuse();
      b.Put(c.r), b.Put(c.g), b.Put(c.b);
      Bytes opacity;
      opacity.Put(mtl->GetOpacity(0));
      IOResult res = b.WriteChunk(isave, kMaterial);
      return res == IO_OK ? opacity.WriteChunk(isave, kMaterialOpacity) : res;
    }
    if (DoubleSidedMtl* two = AsDoubleSided(t)) {  // the two sides are its references
      Bytes b;
      b.PutText(two->GetName().str());
      return b.WriteChunk(isave, kDoubleSidedMaterial);
    }
    if (BitmapTex* tex = AsBitmapTex(t)) return WriteBitmapTexture(isave, tex);
    if (DummyObject* dummy = AsDummy(t)) {
      Bytes b;
      Box3 box = dummy->GetBox();
      b.Put(box.pmin), b.Put(box.pmax);
      return b.WriteChunk(isave, kDummyBox);
    }
    if (MultiMtl* multi = AsMultiMtl(t)) {  // the sub-materials are its references
      Bytes b;
      b.PutText(multi->GetName().str());
      b.Put(static_cast<uint32_t>(multi->NumSubMtls()));
      // Only the slot names and their count are written here. The sub-materials themselves are the
      // multi-material's references, set again by SetReferences.
      for (int i = 0; i < multi->NumSubMtls(); ++i) b.PutText(multi->GetSubMtlSlotName(i, false).str());
      return b.WriteChunk(isave, kMultiMaterial);
    }
    // Parameter blocks and plug-in classes write their own data, nested inside kRecordData.
    return t->Save(isave);  // parameter blocks and the plug-ins' own data
  }

  // The image's file name, the tiling and the crop rectangle with its switch.
  static IOResult WriteBitmapTexture(ISave* isave, BitmapTex* tex) {
    // The fields go in the order LoadBitmapTexture reads them: map name, U and V scale at time 0,
    // the four crop values and the apply switch. Without a parameter block, the crop values and
    // switch are written as 0.
    Bytes b;
    b.PutText(tex->GetMapName());
    b.Put(tex->GetUVGen()->GetUScl(0)), b.Put(tex->GetUVGen()->GetVScl(0));
    IParamBlock2* pb = tex->GetParamBlock(0);
    Interval valid = FOREVER;
    for (ParamID id : kCropFloats) {
      float v = 0.0f;
      if (pb) pb->GetValue(id, 0, v, valid);
      b.Put(v);
    }
    int apply = 0;
    if (pb) pb->GetValue(bmtex_apply, 0, apply, valid);
    b.Put(static_cast<int32_t>(apply));
    return b.WriteChunk(isave, kBitmapTexture);
  }

  // Writes one kContext chunk per modifier in stack order. BuildStack pairs the n-th kContext with
  // the (n+1)-th reference of the derived object.
  IOResult WriteContexts(ISave* isave, IDerivedObject* derived) {
    for (int i = 0; i < derived->NumModifiers(); ++i) {
      ModContext* mc = derived->GetModContext(i);
      Modifier* mod = derived->GetModifier(i);
      isave->BeginChunk(kContext);
      Bytes box;
      box.Put(mc->tm ? *mc->tm : Matrix3());
      Box3 b = mc->box ? *mc->box : Box3();
      box.Put(b.pmin), box.Put(b.pmax);
      IOResult res = box.WriteChunk(isave, kContextBox);
      // Local data is saved only when both the modifier and its data exist. AddModifier treats
      // kContextLocal as optional, but requires kContextBox.
      if (res == IO_OK && mod && mc->localData) {
        isave->BeginChunk(kContextLocal);
        res = mod->SaveLocalData(isave, mc->localData);
        isave->EndChunk();
      }
      isave->EndChunk();
      if (res != IO_OK) return res;
    }
    return IO_OK;
  }

  // Records in the order they are written; the position of each in this vector is its index in the
  // file.
  std::vector<ReferenceTarget*> records_;
  // Reverse map from object to record index, filled by Add and read by IndexOf.
  std::unordered_map<ReferenceTarget*, int> index_;
};

// ---------------------------------------------------------------------------------------
// Reading

// One record as the file holds it.
struct Record {
  SClass_ID sclass = 0;
  Class_ID cid;
  // Index into the file's records, or -1 for an empty reference. ParseRecords refuses any other
  // value outside 0 to count-1.
  std::vector<int> refs;
  // The class each reference's target had when saved.
  std::vector<std::pair<SClass_ID, Class_ID>> refClasses;
  // Set only when a kRecordBlock chunk was read. CreateKnown refuses to make a parameter block
  // without it.
  bool hasBlock = false;
  int blockId = 0;
  SClass_ID ownerS = 0;
  Class_ID ownerC;
  // The whole record and its data chunk (headers included), inside the file's bytes.
  const uint8_t* raw = nullptr;
  // These pointers point into the buffer passed to Read, so that buffer must stay alive while
  // Build runs. Build creates placeholders from them and loads data from them.
  size_t rawSize = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
};

// Defaults used when the file has no valid kSettings chunk; ParseBody does not require one.
struct Settings {
  int unitType = UNITS_INCHES;
  float unitScale = 1.0f;
  TimeValue time = 0;
};

// Holds every object made while loading, so none deletes itself while references between
// them are being set, and lets go of them all at the end.
class LoadAnchor : public ReferenceMaker {
 public:
  // The anchor's references are exactly the objects it holds, which keeps each loaded object
  // referenced until Commit or Discard lets go of them.
  int NumRefs() override { return static_cast<int>(held_.size()); }
  ReferenceTarget* GetReference(int i) override { return held_[static_cast<size_t>(i)]; }
  void SetReference(int i, ReferenceTarget* r) override { held_[static_cast<size_t>(i)] = r; }
  // Adds an empty slot first so that ReplaceReference has an index to fill. ReplaceReference then
  // registers the anchor as a dependent of t.
  void Hold(ReferenceTarget* t) {
    held_.push_back(nullptr);
    ReplaceReference(NumRefs() - 1, t);
  }

 private:
  std::vector<ReferenceTarget*> held_;
};

// Reading runs as a check of the whole file, then a build of every object. The current scene is
// touched only by Commit; without a Commit, the destructor deletes everything that was built.
class SceneReader {
 public:
  ~SceneReader() {
    if (!committed_) Discard();
  }

  bool Read(const uint8_t* data, size_t size, std::string& error) {
    if (!CheckPreamble(data, size, error)) return false;
    // CheckPreamble has already ensured that size is at least kPreambleSize, so this subtraction
    // cannot wrap.
    MemoryLoad in(data + kPreambleSize, size - kPreambleSize);
    if (!ParseBody(in, error)) return false;
    return Build(error);
  }

  // Replaces the current scene by the one read.
  void Commit(const std::function<void()>& beforeReplace) {
    // Runs before the old scene is reset, while it still exists.
    if (beforeReplace) beforeReplace();
    HostResetScene();
    theHold.ClearStacks();
    INode* root = GetCOREInterface()->GetRootNode();
    for (size_t i = 0; i < records_.size(); ++i) {
      auto* node = dynamic_cast<INode*>(objects_[i]);
      if (!node) continue;
      int p = parents_[i];
      (p < 0 ? root : static_cast<INode*>(objects_[static_cast<size_t>(p)]))->AttachChild(node);
      node->InvalidateWS();
    }
    SetSystemUnitInfo(settings_.unitType, settings_.unitScale);
    GetCOREInterface()->SetTime(settings_.time);
    committed_ = true;
    // Objects that only the anchor held, such as a material no node uses, are deleted here.
    anchor_.DeleteAllRefs();  // what nothing in the scene holds goes now
  }

 private:
  bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
  }

  // Version 1 files hold this host's earlier values where they differed from the SDK's.
  SClass_ID CurrentSuperClass(uint32_t stored) const {
    // Only version 1 files are translated; the stored value is used unchanged for every other
    // version. It is applied to both record classes and parameter block owner classes.
    if (fileVersion_ != 1) return stored;
    if (stored == 0x900) return REF_TARGET_CLASS_ID;
    if (stored == 0x1080) return LAYER_CLASS_ID;
    return stored;
  }

  static DWORD MoveBit(DWORD flags, DWORD from, DWORD to) {
    // Clears from and sets to only when from is set; bit to is never cleared. For example, flags
    // 0x3 with from 0x1 and to 0x8 give 0xA.
    return (flags & from) ? ((flags & ~from) | to) : flags;
  }

  static void TranslateVersion1Flags(MNMesh& mm) {
    for (int e = 0; e < mm.nume; ++e) {
      DWORD fl = mm.e[e].ExportFlags();
      fl = MoveBit(MoveBit(fl, 0x10000, MN_EDGE_NOCROSS), 0x20000, MN_EDGE_MAP_SEAM);
      mm.e[e].ImportFlags(fl);
    }
    mm.ImportFlags(MoveBit(mm.ExportFlags(), 8, MN_MESH_VERTS_ORDERED));
  }

  static void TranslateVersion1Flags(Mesh& mesh) {
    for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].flags = MoveBit(mesh.faces[f].flags, 0x20, FACE_HIDDEN);
  }

  bool CheckPreamble(const uint8_t* data, size_t size, std::string& error) {
    // The length check comes before memcmp, so a buffer shorter than the preamble is never read
    // past its end. Buffers under 8 bytes get their own message.
    if (size < kPreambleSize || std::memcmp(data, kSignature, 8) != 0)
      return Fail(error, size < 8 ? "not a scene file (too short)" : "not a scene file");
    uint32_t version, crc;
    uint64_t length;
    std::memcpy(&version, data + 8, 4);
    std::memcpy(&crc, data + 12, 4);
    std::memcpy(&length, data + 16, 8);
    fileVersion_ = version;
    if (version == 0 || version > kSceneFileVersion)
      return Fail(error, "the scene file has format version " + std::to_string(version) +
                             "; this host reads versions up to " + std::to_string(kSceneFileVersion));
    // For example, a 100-byte file leaves 76 bytes of body; a stored length of 80 is reported as
    // truncated, and 70 as bytes past the end.
    if (length != size - kPreambleSize)
      return Fail(error, length > size - kPreambleSize ? "the scene file is truncated"
                                                       : "the scene file has bytes past its end");
    // The same CRC as the writer computes, over exactly the body bytes.
    uint32_t actual = static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), data + kPreambleSize, length));
    if (actual != crc) return Fail(error, "the scene file is corrupted (checksum mismatch)");
    return true;
  }

  bool ParseBody(MemoryLoad& in, std::string& error) {
    bool haveHeader = false, haveRecords = false;
    uint32_t count = 0;
    IOResult res;
    // Walks the top-level chunks. Unknown ids are skipped; a second header or records chunk is
    // refused; the records chunk is refused if no header came before it, since the header holds
    // its count.
    while ((res = in.OpenChunk()) == IO_OK) {
      bool ok = true;
      Fields f;
      const unsigned short id = in.CurChunkID();
      switch (id) {
        case kHeader:
          ok = !haveHeader && f.ReadChunk(&in) && f.Get(count);
          haveHeader = true;
          break;
        case kSettings: {
          int32_t type = 0, time = 0;
          float scale = 0.0f;
          ok = f.ReadChunk(&in) && f.Get(type) && f.Get(scale) && f.Get(time) && type >= UNITS_INCHES &&
               type <= UNITS_KILOMETERS && std::isfinite(scale) && scale > 0.0f;
          if (ok) settings_ = {type, scale, time};
          break;
        }
        case kRecords:
          ok = haveHeader && !haveRecords && ParseRecords(in, count);
          haveRecords = true;
          break;
        default:
          break;
      }
      // The chunk is closed before the ok test, so the reader moves past its end whether or not
      // its contents were used.
      in.CloseChunk();
      if (!ok) return Fail(error, "the scene file is corrupted (bad chunk 0x" + Hex(id) + ")");
    }
    // IO_END means the body ended exactly at a chunk boundary; any other result means a chunk
    // length runs past its parent's end.
    if (res != IO_END) return Fail(error, "the scene file is corrupted (chunks do not nest)");
    if (!haveHeader || !haveRecords) return Fail(error, "the scene file is corrupted (parts are missing)");
    return true;
  }

  static std::string Hex(unsigned v) {
    char buf[16];
    // Four hex digits, zero-padded: for example 0x71 gives "0071".
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
  }

  bool ParseRecords(MemoryLoad& in, uint32_t count) {
    // Each record takes at least its own header: a count the chunk cannot hold is refused.
    if (count > in.CurChunkLength() / kChunkHeaderSize) return false;
    records_.reserve(count);
    IOResult res;
    while ((res = in.OpenChunk()) == IO_OK) {
      // A chunk of another id, or one more record than the header announced, is refused.
      if (in.CurChunkID() != kRecord || records_.size() >= count || !ParseRecord(in)) return false;
      in.CloseChunk();
    }
    if (res != IO_END || records_.size() != count) return false;
    // The range check is done once all records are in, since a reference may point forward to a
    // later record.
    for (size_t i = 0; i < records_.size(); ++i)
      for (int r : records_[i].refs)
        if (r < -1 || r >= static_cast<int>(count)) return false;
    return true;
  }

  bool ParseRecord(MemoryLoad& in) {
    Record rec;
    rec.raw = in.CurrentChunkStart();
    // The sizes include the chunk header, so that RestOf and OpenData can reopen the chunk itself
    // from these pointers.
    rec.rawSize = static_cast<size_t>(in.CurChunkLength()) + kChunkHeaderSize;
    bool haveClass = false, haveRefs = false;
    IOResult res;
    while ((res = in.OpenChunk()) == IO_OK) {
      Fields f;
      bool ok = true;
      switch (in.CurChunkID()) {
        case kRecordClass: {
          uint32_t s = 0, a = 0, b = 0;
          ok = !haveClass && f.ReadChunk(&in) && f.Get(s) && f.Get(a) && f.Get(b);
          rec.sclass = CurrentSuperClass(s);
          rec.cid = Class_ID(a, b);
          haveClass = true;
          break;
        }
        case kRecordRefs: {
          uint32_t n = 0;
          // Each reference takes 16 bytes (an int32 and three uint32s), so a count the chunk
          // cannot hold is refused before the loop starts.
          ok = !haveRefs && f.ReadChunk(&in) && f.Get(n) && f.Fits(n, 16);
          for (uint32_t k = 0; ok && k < n; ++k) {
            int32_t r = -1;
            uint32_t cs = 0, ca = 0, cb = 0;
            ok = f.Get(r) && f.Get(cs) && f.Get(ca) && f.Get(cb);
            rec.refs.push_back(r);
            rec.refClasses.push_back({cs, Class_ID(ca, cb)});
          }
          haveRefs = true;
          break;
        }
        case kRecordBlock: {
          int32_t bid = 0;
          uint32_t s = 0, a = 0, b = 0;
          ok = !rec.hasBlock && f.ReadChunk(&in) && f.Get(bid) && f.Get(s) && f.Get(a) && f.Get(b);
          rec.hasBlock = true;
          rec.blockId = bid;
          rec.ownerS = CurrentSuperClass(s);
          rec.ownerC = Class_ID(a, b);
          break;
        }
        case kRecordData:
          // Only the position of the data is kept here. Its contents are parsed in LoadData,
          // PrepareReferences and BuildStack, once the object exists to read them into.
          ok = !rec.data;
          rec.data = in.CurrentChunkStart();
          rec.dataSize = static_cast<size_t>(in.CurChunkLength()) + kChunkHeaderSize;
          break;
        default:
          break;
      }
      in.CloseChunk();
      if (!ok) return false;
    }
    // The class and references chunks are required; the data and block chunks are optional.
    if (res != IO_END || !haveClass || !haveRefs) return false;
    records_.push_back(std::move(rec));
    return true;
  }

  // The record's chunks other than its class and references, for a placeholder to keep.
  static std::vector<uint8_t> RestOf(const Record& rec) {
    // Copies the record's chunks into a wrapper chunk with id 0. The first OpenChunk enters the
    // record chunk itself, and each child except the class and references is then copied.
    MemoryLoad in(rec.raw, rec.rawSize);
    MemorySave rest;
    rest.BeginChunk(0);
    in.OpenChunk();
    while (in.OpenChunk() == IO_OK) {
      const unsigned short id = in.CurChunkID();
      if (id != kRecordClass && id != kRecordRefs) {
        rest.BeginChunk(id);
        CopyChunks(&in, &rest);
        rest.EndChunk();
      }
      in.CloseChunk();
    }
    rest.EndChunk();
    return rest.TakeBytes();
  }

  // --- building ---

  bool Build(std::string& error) {
    // The stages run in this order for a reason. All objects exist before any reference is set; a
    // multi-material's slot count is set before its sub-materials; and references are in place
    // before data loads, which for multi-materials reads GetSubMtl. Stacks come last, so their
    // base and modifiers are already checked.
    size_t n = records_.size();
    objects_.assign(n, nullptr);
    parents_.assign(n, -1);
    levels_.assign(n, 0);
    if (!ReferencesWellFormed())
      return Fail(error, "the scene file is corrupted (references form a loop or nest deeper than " +
                             std::to_string(kMaxNesting) + ")");
    for (size_t i = 0; i < n; ++i) {
      objects_[i] = Create(records_[i]);
      if (!objects_[i]) return Fail(error, "cannot create an object of class " + ClassText(records_[i].sclass, records_[i].cid));
      // Each object is held as soon as it is made, so a failure in a later stage still releases it
      // through Discard.
      anchor_.Hold(objects_[i]);
    }
    for (size_t i = 0; i < n; ++i)
      if (!KindsAsSaved(i))
        return Fail(error, "the scene file is corrupted (a reference of record " + std::to_string(i) +
                               " points at an object of another kind)");
    for (size_t i = 0; i < n; ++i)
      if (!PrepareReferences(i))
        return Fail(error, "the scene file is corrupted (record " + std::to_string(i) + " cannot be read)");
    for (size_t i = 0; i < n; ++i)
      if (!SetReferences(i))
        return Fail(error, "the scene file is corrupted (a reference of record " + std::to_string(i) +
                               " does not fit its holder)");
    for (size_t i = 0; i < n; ++i)
      if (!LoadData(i)) {
        if (tooDeep_)
          return Fail(error, "the scene file is corrupted (nodes nest deeper than " + std::to_string(kMaxNesting) + ")");
        return Fail(error, "the scene file is corrupted (the data of record " + std::to_string(i) + ", class " +
                               ClassText(records_[i].sclass, records_[i].cid) + ", cannot be read)");
      }
    for (size_t i = 0; i < n; ++i)
      if (!BuildStack(i))
        return Fail(error, "the scene file is corrupted (the modifier stack of record " + std::to_string(i) +
                               " cannot be read)");
    return true;
  }

  // A reference loop would send the host's change messages round for ever, and chains of
  // references (or of parents) deeper than any scene has would take the host's recursive
  // notification, deletion and tree walks past the end of the stack.
  bool ReferencesWellFormed() const {
    // An iterative depth-first search with its own stack, so a deep file cannot exhaust the call
    // stack here.
    std::vector<uint8_t> state(records_.size(), 0);  // 0 new, 1 on the path, 2 done
    std::vector<int> depth(records_.size(), 1);
    std::vector<std::pair<size_t, size_t>> stack;
    for (size_t start = 0; start < records_.size(); ++start) {
      if (state[start]) continue;
      stack.push_back({start, 0});
      state[start] = 1;
      while (!stack.empty()) {
        auto& [at, next] = stack.back();
        const std::vector<int>& refs = records_[at].refs;
        if (next == refs.size()) {
          state[at] = 2;
          for (int r : refs)
            if (r >= 0) depth[at] = std::max(depth[at], depth[static_cast<size_t>(r)] + 1);
          if (depth[at] > kMaxNesting) return false;
          stack.pop_back();
          continue;
        }
        int r = refs[next++];
        if (r < 0) continue;
        // A target that is still on the path closes a loop.
        if (state[static_cast<size_t>(r)] == 1) return false;
        if (state[static_cast<size_t>(r)] == 0) {
          state[static_cast<size_t>(r)] = 1;
          stack.push_back({static_cast<size_t>(r), 0});
        }
      }
    }
    return true;
  }

  ReferenceTarget* Create(const Record& rec) {
    if (ReferenceTarget* t = CreateKnown(rec)) return t;
    MissingRecord missing{rec.sclass, rec.cid, RestOf(rec)};
    // When no built-in class or descriptor makes the record, a placeholder is made instead. It
    // keeps the record's class, its remaining chunks and one reference slot per saved reference.
    return MakeMissing(missing, static_cast<int>(rec.refs.size()));
  }

  ReferenceTarget* CreateKnown(const Record& rec) {
    const SClass_ID s = rec.sclass;
    if (s == BASENODE_CLASS_ID && rec.cid == kNodeClass) return new INode();
    if (s == GEN_DERIVOB_CLASS_ID && rec.cid == kDerivedClass) return new IDerivedObject(nullptr);
    if (s == GEOMOBJECT_CLASS_ID && rec.cid == polyObjectClassID) return CreateEditablePolyObject();
    if (s == GEOMOBJECT_CLASS_ID && rec.cid == triObjectClassID) return CreateNewTriObject();
    if (s == SHAPE_CLASS_ID && rec.cid == splineShapeClassID) return new SplineShape();
    if (s == MATERIAL_CLASS_ID && rec.cid == kStdMtlClass) return NewDefaultStdMat();
    if (s == MATERIAL_CLASS_ID && rec.cid == kMultiMtlClass) return NewDefaultMultiMtl();
    if (s == MATERIAL_CLASS_ID && rec.cid == kDoubleSidedClass) return new DoubleSidedMtl();
    if (s == TEXMAP_CLASS_ID && rec.cid == kBitmapTexClass) return NewDefaultBitmapTex();
    if (s == HELPER_CLASS_ID && rec.cid == kDummyClass) return new DummyObject();
    if (ReferenceTarget* ctrl = CreateController(s, rec.cid)) return ctrl;
    if (s == PARAMETER_BLOCK2_CLASS_ID && rec.cid == kBlockClass) {
      // Returning nullptr here does not fail the load: Create then makes a placeholder instead.
      if (!rec.hasBlock) return nullptr;
      auto* cd = dynamic_cast<ClassDesc2*>(FindDesc(rec.ownerS, rec.ownerC));
      ParamBlockDesc2* desc = cd ? cd->GetParamBlockDescByID(static_cast<BlockID>(rec.blockId)) : nullptr;
      return desc && desc->ID == rec.blockId ? new IParamBlock2(desc, nullptr) : nullptr;
    }
    // Records of scene export classes are never instantiated; they too become placeholders.
    if (s == SCENE_EXPORT_CLASS_ID) return nullptr;
    ClassDesc* cd = FindDesc(s, rec.cid);
    if (!cd) return nullptr;
    try {
      // Runs inside try, so a plug-in constructor that throws leaves a placeholder rather than
      // ending the load.
      void* made = cd->Create(TRUE);
      auto* t = static_cast<ReferenceTarget*>(made);
      // The descriptor must make what it says it makes.
      if (t && (t->ClassID() != rec.cid || t->SuperClassID() != s)) {
        t->DeleteThis();
        return nullptr;
      }
      return t;
    } catch (...) {
      return nullptr;
    }
  }

  // The default controllers carry their value (the point container is kept as it came).
  // Each candidate is made only when the ones before it did not match, so none is left over.
  static ReferenceTarget* CreateController(SClass_ID s, Class_ID c) {
    // The three default controller factories are tried in order; each one that does not match is
    // deleted before the next is made.
    for (Control* (*make)() : {NewDefaultMatrix3Controller, NewDefaultPoint3Controller, NewDefaultFloatController}) {
      Control* made = make();
      if (made->SuperClassID() == s && made->ClassID() == c) return made;
      made->DeleteThis();
    }
    return nullptr;
  }

  static ClassDesc* FindDesc(SClass_ID s, Class_ID c) {
    // A linear scan over the host's descriptors; the first one with the same superclass and class
    // wins.
    for (ClassDesc* cd : HostClassDescs())
      if (cd->SuperClassID() == s && cd->ClassID() == c) return cd;
    return nullptr;
  }

  ReferenceTarget* Target(int r) const { return r < 0 ? nullptr : objects_[static_cast<size_t>(r)]; }

  // Each reference must reach an object of the class it reached when the file was written:
  // holders take their references as the classes they put there, and a damaged index must
  // not hand them another.
  bool KindsAsSaved(size_t i) const {
    // For example, a reference saved as pointing at a material, whose index now names a node
    // record, is refused before any reference is set.
    const Record& rec = records_[i];
    for (size_t j = 0; j < rec.refs.size(); ++j) {
      if (rec.refs[j] < 0) continue;
      const Record& target = records_[static_cast<size_t>(rec.refs[j])];
      if (rec.refClasses[j].first != target.sclass || rec.refClasses[j].second != target.cid) return false;
    }
    return true;
  }

  // Gives a multi-material as many slots as it had, so its sub-materials have their places.
  bool PrepareReferences(size_t i) {
    MultiMtl* multi = AsMultiMtl(objects_[i]);
    // Only the slot count is used here. The names are read again in LoadData, after SetReferences
    // has filled the slots.
    if (!multi || AsMissing(objects_[i])) return true;
    std::wstring name;
    std::vector<std::wstring> slots;
    if (!ReadMultiMaterial(records_[i], name, slots)) return false;
    multi->SetNumSubMtls(static_cast<int>(slots.size()));
    return true;
  }

  static bool ReadMultiMaterial(const Record& rec, std::wstring& name, std::vector<std::wstring>& slots) {
    if (!rec.data) return false;
    MemoryLoad in(rec.data, rec.dataSize);
    if (in.OpenChunk() != IO_OK) return false;
    bool seen = false;
    IOResult res;
    while ((res = in.OpenChunk()) == IO_OK) {
      if (in.CurChunkID() == kMultiMaterial) {
        Fields f;
        uint32_t count = 0;
        // Every slot name takes at least its length field.
        if (seen || !f.ReadChunk(&in) || !f.GetText(name) || !f.Get(count) || !f.Fits(count, 4)) return false;
        slots.resize(count);
        for (std::wstring& slot : slots)
          if (!f.GetText(slot)) return false;
        seen = true;
      }
      in.CloseChunk();
    }
    // Exactly one kMultiMaterial chunk must appear among the record data's children.
    return res == IO_END && seen;
  }

  // Sets the references of record i, each checked against what its holder takes there.
  bool SetReferences(size_t i) {
    // Only references that fit the holder's kind are set. On failure the whole build stops, and
    // Discard clears whatever was already set.
    ReferenceTarget* t = objects_[i];
    const std::vector<int>& refs = records_[i].refs;
    Kind kind = KindOf(t);
    if (AsMissing(t)) {
      for (size_t j = 0; j < refs.size(); ++j) t->ReplaceReference(static_cast<int>(j), Target(refs[j]));
      return true;
    }
    if (kind == Kind::Derived) {
      // Base and modifiers go in with the stack's contexts (BuildStack); checked here.
      if (refs.empty()) return false;
      ReferenceTarget* base = Target(refs[0]);
      if (base && KindOf(base) != Kind::Object) return false;
      for (size_t j = 1; j < refs.size(); ++j)
        if (!Target(refs[j]) || KindOf(Target(refs[j])) != Kind::Modifier) return false;
      return true;
    }
    if (kind == Kind::Node) {
      // A node must list exactly NUM_NODE_REFS references; only the object and material slots are
      // used here.
      if (refs.size() != INode::NUM_NODE_REFS) return false;
      ReferenceTarget* obj = Target(refs[INode::OBJ_REF]);
      ReferenceTarget* mtl = Target(refs[INode::MTL_REF]);
      if (obj && KindOf(obj) != Kind::Object && KindOf(obj) != Kind::Derived) return false;
      auto* node = static_cast<INode*>(t);
      node->SetObjectRef(static_cast<Object*>(obj));
      // A material this host cannot make is left off rather than given as something else.
      if (mtl && KindOf(mtl) == Kind::Material) node->SetMtl(static_cast<Mtl*>(mtl));
      return true;
    }
    if (kind == Kind::Block) {
      auto* pb = static_cast<IParamBlock2*>(t);
      if (refs.size() > static_cast<size_t>(pb->NumRefs())) return false;
      for (size_t j = 0; j < refs.size(); ++j) {
        ReferenceTarget* r = Target(refs[j]);
        if (!r) continue;
        // Inside a parameter block, only node references are set, and only at parameters whose
        // type is TYPE_INODE.
        if (KindOf(r) != Kind::Node || pb->GetParameterType(pb->IndextoID(static_cast<int>(j))) != TYPE_INODE)
          return false;
        pb->ReplaceReference(static_cast<int>(j), r, FALSE);
      }
      return true;
    }
    // These built-in classes are written without references, so any reference listed for them is
    // refused.
    if (AsPoly(t) || AsTri(t) || AsSpline(t) || AsDummy(t) || AsBitmapTex(t)) return refs.empty();
    // A standard material's one reference is its diffuse map (files of before the map
    // was kept list none).
    if (StdMat2* mtl = AsStdMtl(t)) {
      if (refs.empty()) return true;
      ReferenceTarget* map = Target(refs[0]);
      if (refs.size() != 1 || (map && KindOf(map) != Kind::Texmap)) return false;
      // The diffuse map goes back into sub-texmap slot 1.
      mtl->SetSubTexmap(1, static_cast<Texmap*>(map));
      return true;
    }
    if (DoubleSidedMtl* two = AsDoubleSided(t)) {
      if (refs.size() != 2) return false;
      for (size_t j = 0; j < 2; ++j) {
        ReferenceTarget* r = Target(refs[j]);
        if (r && KindOf(r) != Kind::Material) return false;
        two->SetSubMtl(static_cast<int>(j), static_cast<Mtl*>(r));
      }
      return true;
    }
    if (MultiMtl* multi = AsMultiMtl(t)) {
      // PrepareReferences has already resized the material to its saved slot count, so each saved
      // sub-material has its slot.
      if (refs.size() != static_cast<size_t>(multi->NumSubMtls())) return false;
      for (size_t j = 0; j < refs.size(); ++j) {
        ReferenceTarget* r = Target(refs[j]);
        if (r && KindOf(r) != Kind::Material) return false;
        multi->SetSubMtl(static_cast<int>(j), static_cast<Mtl*>(r));
      }
      return true;
    }
    // A plug-in: as many references as it has, each of the kind it holds there when new.
    if (refs.size() > static_cast<size_t>(t->NumRefs())) return false;
    for (size_t j = 0; j < refs.size(); ++j) {
      ReferenceTarget* r = Target(refs[j]);
      ReferenceTarget* fresh = t->GetReference(static_cast<int>(j));
      // A slot that is empty in the fresh object accepts any target. A slot that already holds
      // something takes only a target of the same kind.
      if (r && fresh && KindOf(r) != KindOf(fresh)) return false;
      // A parameter block taken by a plug-in is given that plug-in as its owner before it is
      // placed.
      if (auto* pb = dynamic_cast<IParamBlock2*>(r)) pb->SetOwner(t);
      t->ReplaceReference(static_cast<int>(j), r);
    }
    return true;
  }

  // A loader over the record's data chunk, positioned inside it.
  bool OpenData(size_t i, MemoryLoad& in) {
    // rec.data points at the kRecordData chunk header, so the first OpenChunk opens that chunk and
    // the loader then sits inside it.
    return in.OpenChunk() == IO_OK && in.CurChunkID() == kRecordData;
  }

  bool LoadData(size_t i) {
    const Record& rec = records_[i];
    ReferenceTarget* t = objects_[i];
    // Derived objects load their contexts in BuildStack; placeholders keep their data as raw
    // bytes.
    if (AsMissing(t) || KindOf(t) == Kind::Derived) return true;
    // Records other than nodes may have no data chunk and keep the defaults of a new object.
    if (!rec.data) return KindOf(t) != Kind::Node;  // a node always has its fields
    MemoryLoad in(rec.data, rec.dataSize);
    if (!OpenData(i, in)) return false;
    try {
      if (auto* node = dynamic_cast<INode*>(t)) {
        int parent = -1;
        if (LoadNodeData(node, parent, &in) != IO_OK) return false;
        // Parents come before their children, so the hierarchy cannot loop.
        if (parent >= static_cast<int>(i) || parent < -1) return false;
        if (parent >= 0 && KindOf(objects_[static_cast<size_t>(parent)]) != Kind::Node) return false;
        parents_[i] = parent;
        // For example, a node whose parent (record 3) is at level 2 gets level 3. Levels over
        // kMaxNesting are refused, so the host's tree walks stay within bounds.
        levels_[i] = parent < 0 ? 1 : levels_[static_cast<size_t>(parent)] + 1;
        if (levels_[i] > kMaxNesting) {
          tooDeep_ = true;
          return false;
        }
        return true;
      }
      if (PolyObject* poly = AsPoly(t)) {
        if (poly->mm.Load(&in) != IO_OK) return false;
        // Version 1 files are first read as-is, then their flags are moved to the current bits.
        if (fileVersion_ == 1) TranslateVersion1Flags(poly->mm);
        return true;
      }
      if (TriObject* tri = AsTri(t)) {
        if (LoadMeshData(tri->mesh, &in) != IO_OK) return false;
        if (fileVersion_ == 1) TranslateVersion1Flags(tri->mesh);
        return true;
      }
      if (SplineShape* spline = AsSpline(t)) return LoadShapeData(spline->shape, &in) == IO_OK;
      if (StdMat2* mtl = AsStdMtl(t)) return LoadMaterial(mtl, in);
      if (DoubleSidedMtl* two = AsDoubleSided(t)) return LoadDoubleSided(two, in);
      if (BitmapTex* tex = AsBitmapTex(t)) return LoadBitmapTexture(tex, in);
      if (DummyObject* dummy = AsDummy(t)) return LoadDummy(dummy, in);
      if (MultiMtl* multi = AsMultiMtl(t)) {
        std::wstring name;
        std::vector<std::wstring> slots;
        // The slot count must still match what PrepareReferences set.
        if (!ReadMultiMaterial(rec, name, slots) || slots.size() != static_cast<size_t>(multi->NumSubMtls())) return false;
        multi->SetName(name.c_str());
        for (size_t j = 0; j < slots.size(); ++j) {
          MSTR slot(slots[j]);
          // Each slot keeps the sub-material SetReferences placed there and only gets its saved
          // name.
          multi->SetSubMtlAndName(static_cast<int>(j), multi->GetSubMtl(static_cast<int>(j)), slot);
        }
        return true;
      }
      return t->Load(&in) == IO_OK;
    } catch (...) {
      return false;  // a plug-in's loader must not take the host down with it
    }
  }

  static bool LoadMaterial(StdMat2* mtl, MemoryLoad& in) {
    // kMaterial must appear once and kMaterialOpacity at most once. Opacity stays at the new
    // material's value when its chunk is absent.
    bool seen = false, seenOpacity = false;
    IOResult res;
    while ((res = in.OpenChunk()) == IO_OK) {
      Fields f;
      if (in.CurChunkID() == kMaterial) {
        std::wstring name;
        Color c;
        if (seen || !f.ReadChunk(&in) || !f.GetText(name) || !f.Get(c.r) || !f.Get(c.g) || !f.Get(c.b)) return false;
        // A non-finite colour or opacity refuses the record. WriteReadable relies on this to stop
        // such a scene being saved.
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) return false;
        mtl->SetName(name.c_str());
        mtl->SetDiffuse(c);
        seen = true;
      } else if (in.CurChunkID() == kMaterialOpacity) {
        float opacity = 1.0f;
        if (seenOpacity || !f.ReadChunk(&in) || !f.Get(opacity) || !std::isfinite(opacity)) return false;
        mtl->SetOpacity(opacity, 0);
        seenOpacity = true;
      }
      in.CloseChunk();
    }
    return res == IO_END && seen;
  }

  // Reads the one data chunk of the given id inside a record's data, refusing a second.
  template <class Read>
  static bool LoadOnly(MemoryLoad& in, unsigned short id, Read read) {
    // Chunks of other ids are skipped; read must succeed on the one chunk of the given id.
    bool seen = false;
    IOResult res;
    while ((res = in.OpenChunk()) == IO_OK) {
      if (in.CurChunkID() == id) {
        Fields f;
        if (seen || !f.ReadChunk(&in) || !read(f)) return false;
        seen = true;
      }
      in.CloseChunk();
    }
    return res == IO_END && seen;
  }

  static bool LoadDoubleSided(DoubleSidedMtl* two, MemoryLoad& in) {
    return LoadOnly(in, kDoubleSidedMaterial, [&](Fields& f) {
      std::wstring name;
      if (!f.GetText(name)) return false;
      two->SetName(name.c_str());
      return true;
    });
  }

  static bool LoadBitmapTexture(BitmapTex* tex, MemoryLoad& in) {
    return LoadOnly(in, kBitmapTexture, [&](Fields& f) {
      std::wstring name;
      float u = 1.0f, v = 1.0f, crop[std::size(kCropFloats)] = {};
      int32_t apply = 0;
      if (!f.GetText(name) || !f.Get(u) || !f.Get(v)) return false;
      for (float& c : crop)
        if (!f.Get(c) || !std::isfinite(c)) return false;
      // The fields are read in the writer's order, and every float must be finite before anything
      // is set on the texture.
      if (!f.Get(apply) || !std::isfinite(u) || !std::isfinite(v)) return false;
      tex->SetMapName(name.c_str());
      tex->GetUVGen()->SetUScale(u, 0);
      tex->GetUVGen()->SetVScale(v, 0);
      IParamBlock2* pb = tex->GetParamBlock(0);
      if (!pb) return false;
      // The block keeps each value within its range, as it does for any other setter.
      for (size_t k = 0; k < std::size(kCropFloats); ++k) pb->SetValue(kCropFloats[k], 0, crop[k]);
      // Any nonzero apply value is stored as 1.
      pb->SetValue(bmtex_apply, 0, apply ? 1 : 0);
      return true;
    });
  }

  static bool LoadDummy(DummyObject* dummy, MemoryLoad& in) {
    return LoadOnly(in, kDummyBox, [&](Fields& f) {
      Box3 box;
      if (!f.Get(box.pmin) || !f.Get(box.pmax)) return false;
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(box.pmin[k]) || !std::isfinite(box.pmax[k])) return false;
      dummy->SetBox(box);
      return true;
    });
  }

  // The base object, then each modifier with its context and the data it keeps for it.
  bool BuildStack(size_t i) {
    // SetReferences has already checked that refs is non-empty and that refs[0] is empty or an
    // object, so the base can be set directly.
    auto* derived = dynamic_cast<IDerivedObject*>(objects_[i]);
    if (!derived || AsMissing(objects_[i])) return true;
    const Record& rec = records_[i];
    if (!rec.data) return false;
    derived->ReplaceReference(0, Target(rec.refs[0]));
    MemoryLoad in(rec.data, rec.dataSize);
    if (!OpenData(i, in)) return false;
    size_t next = 1;
    IOResult res;
    // Each kContext chunk takes the next reference as its modifier. At the end, every modifier
    // reference must have been used: for example, three references need exactly two contexts.
    while ((res = in.OpenChunk()) == IO_OK) {
      if (in.CurChunkID() == kContext) {
        if (next >= rec.refs.size() || !AddModifier(derived, static_cast<Modifier*>(Target(rec.refs[next])), in))
          return false;
        ++next;
      }
      in.CloseChunk();
    }
    return res == IO_END && next == rec.refs.size();
  }

  static bool AddModifier(IDerivedObject* derived, Modifier* mod, MemoryLoad& in) {
    Matrix3 tm;
    Box3 box;
    LocalModData* ld = nullptr;
    bool haveBox = false;
    IOResult res;
    while ((res = in.OpenChunk()) == IO_OK) {
      bool ok = true;
      if (in.CurChunkID() == kContextBox) {
        Fields f;
        ok = !haveBox && f.ReadChunk(&in) && f.Get(tm) && f.Get(box.pmin) && f.Get(box.pmax);
        haveBox = true;
      } else if (in.CurChunkID() == kContextLocal && !ld) {
        try {
          ok = mod->LoadLocalData(&in, &ld) == IO_OK;
        } catch (...) {
          ok = false;
        }
      }
      in.CloseChunk();
      if (!ok) {
        // The local data belongs to this function until AppendModifier takes it, so it is deleted
        // here on every failure.
        delete ld;
        return false;
      }
    }
    if (res != IO_END || !haveBox) {
      delete ld;
      return false;
    }
    derived->AppendModifier(mod, tm, box, ld);
    return true;
  }

  // Undoes a build that failed: every reference between the new objects goes first, so that
  // letting go of them then deletes each once.
  void Discard() {
    // References between the new objects are dropped first, so that releasing the anchor deletes
    // each object once.
    for (ReferenceTarget* t : objects_)
      if (t) t->DeleteAllRefs();
    anchor_.DeleteAllRefs();
  }

  std::vector<Record> records_;
  // objects_[i] is the object built from records_[i].
  std::vector<ReferenceTarget*> objects_;
  // The parent record index of each node, or -1 for a child of the root.
  std::vector<int> parents_;
  std::vector<int> levels_;  // depth of each node in the tree
  bool tooDeep_ = false;
  uint32_t fileVersion_ = kSceneFileVersion;
  Settings settings_;
  LoadAnchor anchor_;
  bool committed_ = false;
};

}  // namespace

namespace {

// The scene as the file holds it, read back before it is kept: what the writer writes, the
// reader must read. A value the reader refuses (a NaN or an infinity that reached the scene
// by a way no check closed) fails the save, so no file is replaced by one that cannot load.
bool WriteReadable(std::vector<uint8_t>& bytes, std::string& error) {
  MemorySave body;
  std::vector<uint8_t> preamble;
  if (!SceneWriter().Write(body, preamble, error)) return false;
  bytes = std::move(preamble);
  bytes.insert(bytes.end(), body.Bytes().begin(), body.Bytes().end());
  SceneReader check;
  std::string readError;
  if (!check.Read(bytes.data(), bytes.size(), readError)) {
    error = "cannot save the scene: it would not load again (" + readError + "); nothing was written";
    return false;
  }
  return true;
}

}  // namespace

// Returns the file's bytes only if they load again.
bool HostSaveScene(std::vector<uint8_t>& bytes, std::string& error) { return WriteReadable(bytes, error); }

bool HostSaveSceneFile(const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!WriteReadable(bytes, error)) return false;
  // The file on disk is replaced only after the bytes have been read back successfully.
  return HostWriteFileReplacing(path, bytes, error);
}

// The current scene is replaced only when Read has built every record; on failure it stays as it
// was.
bool HostLoadScene(const uint8_t* data, size_t size, std::string& error, const std::function<void()>& beforeReplace) {
  SceneReader reader;
  if (!reader.Read(data, size, error)) return false;
  reader.Commit(beforeReplace);
  return true;
}

bool HostLoadSceneFile(const std::string& path, std::string& error, const std::function<void()>& beforeReplace) {
  std::vector<uint8_t> bytes;
  // Files larger than kSceneFileMaxBytes are refused before anything is parsed.
  if (!HostReadWholeFile(path, kSceneFileMaxBytes, bytes, error)) return false;
  if (!HostLoadScene(bytes.data(), bytes.size(), error, beforeReplace)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Looks only at the signature; the version and checksum are first checked when the file is loaded.
bool HostIsSceneFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[8] = {};
  size_t n = std::fread(head, 1, 8, f);
  std::fclose(f);
  return n == 8 && std::memcmp(head, kSignature, 8) == 0;
}
