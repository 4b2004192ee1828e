// Scene files with the library's classes: every class saves and loads with its parameters
// and its evaluated geometry, instances stay shared, materials, hierarchy, units and time come
// back, unknown classes are written back unchanged, and damaged files are refused without
// touching the current scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "K_SectionBox.h"
#include "bitmap.h"
#include "chunkstream.h"
#include "frame/module.h"
#include "hold.h"
#include "hostprims.h"
#include "inode.h"
#include "maxapi.h"
#include "modstack.h"
#include "mtl.h"
#include "stdmat.h"
#include "plugapi.h"
#include "scenefile.h"
#include "triobj.h"
#include "units.h"

namespace {

// Registers the module's descriptors with the host, as loading it at start-up does.
class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    // Runs once before any test; a failed load stops here with the loader's message, because the
    // tests below create their classes through the descriptors this load registers.
    ASSERT_TRUE(HostLoadPlugin(std::string(BVN_BIN_DIR) + "/bvn_2024.dlm", module_, error)) << error;
  }

 private:
  // A member of the environment, which gtest keeps until the run ends, so the loaded module lives
  // as long as the tests.
  PluginModule module_;
};
// Registering during static initialisation puts the environment in place before gtest starts the
// first test.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

// Indices into the module's class descriptors as LibClassDesc takes them; Make uses them directly,
// so they must match the module's order.
enum ClassIndex {
  kSlice = 0, kArray = 1, kPathDeform = 2, kRail = 4, kSlot = 5, kScale = 6, kTile = 7, kDashLine = 8,
  kTerrain = 9, kMoutain = 10, kSectionBox = 11, kSectionBoxObject = 12
};

// A fresh instance with no node or stack; the cast relies on every listed class deriving from
// ReferenceTarget.
ReferenceTarget* Make(int index) { return static_cast<ReferenceTarget*>(LibClassDesc(index)->Create(FALSE)); }

SplineShape* Square(float size) {
  SplineShape* s = MakeRectangleShape(size, size);
  return s;
}

// Moves every parameter off its default (inside its range), so loading cannot pass by
// leaving defaults in place. Node parameters are left to the caller.
void ChangeParameters(ReferenceTarget* t) {
  // Walks every block and every parameter in it; a null block is skipped by the inner loop's
  // condition.
  for (int b = 0; b < t->NumParamBlocks(); ++b) {
    IParamBlock2* pb = t->GetParamBlock(b);
    for (int i = 0; pb && i < pb->NumParams(); ++i) {
      ParamID id = pb->IndextoID(i);
      const ParamDef* d = pb->GetDesc()->GetParamDef(id);
      switch (d->type) {
        case TYPE_FLOAT:
        case TYPE_WORLD:
        case TYPE_ANGLE:
        case TYPE_PCNT_FRAC: {
          // Example: a default of 1.0 with a high limit of 1.0 gives 1.25, over the range, so 0.75
          // is set instead; either way the value moves by 0.25.
          float v = d->def.f + 0.25f;
          if (d->hasRange && v > d->range_high.f) v = d->def.f - 0.25f;
          pb->SetValue(id, 0, v);
          break;
        }
        case TYPE_BOOL:
          // Flipping the default gives a change whatever the default is.
          pb->SetValue(id, 0, d->def.i ? 0 : 1);
          break;
        case TYPE_INT:
        case TYPE_RADIOBTN_INDEX: {
          // Same rule as for floats, by one: a radio default of 2 with a high limit of 2 gives 3,
          // so 1 is set.
          int v = d->def.i + 1;
          if (d->hasRange && v > d->range_high.i) v = d->def.i - 1;
          pb->SetValue(id, 0, v);
          break;
        }
        case TYPE_POINT3:
        case TYPE_RGBA:
          // Each component moves by a different amount, so a swapped component would also show
          // after a load.
          pb->SetValue(id, 0, d->def.point + Point3(0.5f, 0.25f, 0.125f));
          break;
        // Node, string, bitmap and other parameters keep their defaults here; BuildEveryClass sets
        // the node ones itself.
        default:
          break;
      }
    }
  }
}

// Parameters as text, block by block, nodes by name.
std::string ParameterText(ReferenceTarget* t) {
  std::string out;
  for (int b = 0; b < t->NumParamBlocks(); ++b) {
    IParamBlock2* pb = t->GetParamBlock(b);
    for (int i = 0; pb && i < pb->NumParams(); ++i) {
      ParamID id = pb->IndextoID(i);
      // Each entry is id:float/int/(point)/node/bitmap; the same fields are written for every
      // parameter, so the text changes if any of them differs after a load; snprintf cuts an entry
      // longer than the buffer.
      char buf[160];
      Point3 p = pb->GetPoint3(id);
      // Nodes and bitmaps go in by name, so pointers, which differ between scenes, never enter the
      // text.
      INode* n = pb->GetParameterType(id) == TYPE_INODE ? pb->GetINode(id) : nullptr;
      PBBitmap* bm = pb->GetParameterType(id) == TYPE_BITMAP ? pb->GetBitmap(id) : nullptr;
      std::snprintf(buf, sizeof buf, "%d:%g/%d/(%g,%g,%g)/%s/%s ", id, pb->GetFloat(id), pb->GetInt(id), p.x, p.y, p.z,
                    n ? HostChunkUtf8(n->GetName()).c_str() : "-", bm ? HostChunkUtf8(bm->bi.Name()).c_str() : "-");
      out += buf;
    }
  }
  return out;
}

// What a node shows: the evaluated object's class and its points, or its curves sampled.
struct Shown {
  // Class of the object that evaluation yields, after modifiers and world-space modifiers.
  Class_ID cls;
  // The object's points, then for shapes the curve samples, in that order.
  std::vector<Point3> points;
  bool operator==(const Shown& o) const { return cls == o.cls && points == o.points; }
};

Shown ShownBy(INode* node) {
  Shown s;
  Object* obj = node->EvalWorldState(0).obj;
  // A node that evaluates to nothing shows an empty Shown with a default class id.
  if (!obj) return s;
  s.cls = obj->ClassID();
  for (int i = 0; i < obj->NumPoints(); ++i) s.points.push_back(obj->GetPoint(i));
  // Four samples per curve at time 0, both ends included, so a change of a curve between its
  // control points also shows.
  if (obj->IsShapeObject()) {
    auto* shape = static_cast<ShapeObject*>(obj);
    for (int c = 0; c < shape->NumberOfCurves(0); ++c)
      for (float u : {0.0f, 0.3f, 0.7f, 1.0f}) s.points.push_back(shape->InterpCurve3D(0, c, u));
  }
  return s;
}

// The tests give each node they look up a name of its own, so the first match is the intended
// node.
INode* Node(const wchar_t* name) { return GetCOREInterface()->GetINodeByName(name); }

// Parameters are changed before the modifier joins the stack at position 0; InvalidateWS makes the
// next evaluation include it.
Modifier* AddMod(INode* node, int index) {
  auto* mod = static_cast<Modifier*>(Make(index));
  ChangeParameters(mod);
  GetOrCreateDerivedObject(node)->AddModifier(mod, 0);
  node->InvalidateWS();
  return mod;
}

class SceneFile : public ::testing::Test {
 protected:
  void TearDown() override {
    // Resets everything the tests change, including units and time, so each test starts from
    // inches at scale 1 and time 0.
    HostResetScene();
    theHold.ClearStacks();
    SetSystemUnitInfo(UNITS_INCHES, 1.0f);
    GetCOREInterface()->SetTime(0);
  }

  static std::vector<uint8_t> Save() {
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT and not ASSERT because gtest's ASSERT cannot be used in a function that returns a
    // value; a failed save is recorded and the bytes written so far are returned.
    EXPECT_TRUE(HostSaveScene(bytes, error)) << error;
    return bytes;
  }
  static void Load(const std::vector<uint8_t>& bytes) {
    std::string error;
    // An ASSERT here returns only from Load, so a caller goes on after a failed load; the recorded
    // failure still fails the test.
    ASSERT_TRUE(HostLoadScene(bytes.data(), bytes.size(), error)) << error;
  }

  // Every class of the library in one scene, parameters changed, cached results set.
  static void BuildEveryClass() {
    // Helper nodes the Tile, Rail and PathDeform modifiers take as parameters; they are saved and
    // compared like any other node.
    INode* tile = CreateObjectNode(MakeBoxObject(2, 3, 1), L"TileObj");
    INode* path = CreateObjectNode(Square(30), L"Path");
    INode* rail = CreateObjectNode(MakeBoxObject(1, 1, 1), L"RailObj");

    for (int index : {kSlice, kArray, kSlot, kScale, kTile, kPathDeform}) {
      // Node names are Box plus the index, e.g. Box7 for kTile, so the snapshot keys stay unique.
      std::wstring name = L"Box" + std::to_wstring(index);
      INode* n = CreateObjectNode(MakeBoxObject(10, 20, 5, 2, 2, 1), name.c_str());
      Modifier* mod = AddMod(n, index);
      // Tile's parameter 0 in its first block takes the tile node.
      if (index == kTile) mod->GetParamBlock(0)->SetValue(0, 0, tile);
      // PathDeform's node parameters are found by type, so every one of them points at Path
      // whatever its id.
      if (index == kPathDeform)
        for (int i = 0; i < mod->GetParamBlock(0)->NumParams(); ++i)
          if (mod->GetParamBlock(0)->GetParameterType(mod->GetParamBlock(0)->IndextoID(i)) == TYPE_INODE)
            mod->GetParamBlock(0)->SetValue(mod->GetParamBlock(0)->IndextoID(i), 0, path);
    }
    INode* dash = CreateObjectNode(Square(20), L"Dashed");
    AddMod(dash, kDashLine);
    INode* railed = CreateObjectNode(Square(25), L"Railed");
    Modifier* railMod = AddMod(railed, kRail);
    // Rail's parameter 0 takes the rail node, as Tile's does.
    railMod->GetParamBlock(0)->SetValue(0, 0, rail);

    INode* ground = CreateObjectNode(Square(40), L"Ground");
    Modifier* terrain = AddMod(ground, kTerrain);
    // A surface as a worker run would have left it.
    TriObject* surface = CreateNewTriObject();
    // One face over three vertices at heights 1, 2 and 3; reference 1 of the terrain modifier
    // holds it, and the test later expects three points from Ground.
    surface->mesh.setNumVerts(3);
    surface->mesh.setNumFaces(1);
    surface->mesh.setVert(0, 0, 0, 1), surface->mesh.setVert(1, 5, 0, 2), surface->mesh.setVert(2, 0, 5, 3);
    surface->mesh.faces[0].setVerts(0, 1, 2);
    terrain->ReplaceReference(1, surface);

    // A base object, not a modifier, so it goes straight onto its own node; its stored mesh has
    // vertex i at (i, i*i, 7-i), e.g. vertex 3 at (3, 9, 4).
    auto* mountain = static_cast<Object*>(Make(kMoutain));
    ChangeParameters(mountain);
    TriObject* peak = CreateNewTriObject();
    peak->mesh.setNumVerts(4);
    peak->mesh.setNumFaces(2);
    for (int i = 0; i < 4; ++i) peak->mesh.setVert(i, float(i), float(i * i), float(7 - i));
    peak->mesh.faces[0].setVerts(0, 1, 2);
    peak->mesh.faces[1].setVerts(0, 2, 3);
    mountain->ReplaceReference(1, peak);
    CreateObjectNode(mountain, L"Mountain");

    auto* sbox = static_cast<Object*>(Make(kSectionBoxObject));
    ChangeParameters(sbox);
    INode* boxNode = CreateObjectNode(sbox, L"Section");
    // The node that the section box cuts, so the binding to Section must survive the load too.
    INode* cut = CreateObjectNode(MakeBoxObject(50, 50, 50), L"Cut");
    // K_SectionBox is made bound to its box, as binding it in the host makes it.
    GetOrCreateDerivedObject(cut)->AddModifier(NewKSectionBoxBoundTo(boxNode), 0);
  }
};

TEST_F(SceneFile, EveryClassComesBackWithItsParametersAndWhatItShows) {
  BuildEveryClass();
  std::map<std::wstring, std::pair<std::string, Shown>> before;
  // Keys by node name; each value holds the modifiers' parameter texts in stack order joined by "|
  // ", then the base object's, plus what the node shows.
  auto snapshot = [](std::map<std::wstring, std::pair<std::string, Shown>>& into) {
    for (INode* n : HostSceneNodes()) {
      std::string params;
      Object* obj = n->GetObjectRef();
      // Nodes with no stack have their base object directly as the object reference.
      if (auto* d = dynamic_cast<IDerivedObject*>(obj)) {
        for (int i = 0; i < d->NumModifiers(); ++i) params += ParameterText(d->GetModifier(i)) + "| ";
        obj = d->GetObjRef();
      }
      if (obj) params += ParameterText(obj);
      into[n->GetName()] = {params, ShownBy(n)};
    }
  };
  snapshot(before);
  std::vector<uint8_t> bytes = Save();
  // Reset first, so the loaded nodes do not sit beside the built ones under the same names.
  HostResetScene();
  Load(bytes);

  std::map<std::wstring, std::pair<std::string, Shown>> after;
  snapshot(after);
  // Size first, then each name checked before operator[] is used, so a missing node stops the loop
  // instead of being inserted empty.
  ASSERT_EQ(after.size(), before.size());
  for (auto& [name, was] : before) {
    ASSERT_TRUE(after.count(name)) << HostChunkUtf8(name);
    EXPECT_EQ(after[name].first, was.first) << HostChunkUtf8(name);
    EXPECT_TRUE(after[name].second == was.second) << HostChunkUtf8(name);
  }
  // The cached surfaces show as they were, without a worker run.
  EXPECT_EQ(ShownBy(Node(L"Ground")).points.size(), 3u);
  EXPECT_EQ(ShownBy(Node(L"Mountain")).points.size(), 4u);
  // Saving what was loaded gives the same file.
  EXPECT_EQ(Save(), bytes);
}

TEST_F(SceneFile, InstancesMaterialsHierarchyUnitsAndTimeComeBack) {
  INode* a = CreateObjectNode(MakeBoxObject(1, 2, 3), L"A");
  Modifier* shared = AddMod(a, kArray);
  // B takes A's object reference, which after AddMod is A's derived object, so both nodes share
  // one stack.
  INode* b = CreateObjectNode(a->GetObjectRef(), L"B");  // an instance
  // A name with a non-ASCII character, so node names must come back through the file's string
  // encoding.
  INode* c = CreateObjectNode(MakeSphereObject(2, 8), L"\u7403 C");
  // The same modifier object in C's stack as in A's; after the load the two stacks must again hold
  // one object.
  GetOrCreateDerivedObject(c)->AddModifier(shared, 0);  // one modifier in two stacks
  a->AttachChild(c);
  Matrix3 tm = RotateZMatrix(0.5f);
  tm.SetTrans(Point3(4, 5, 6));
  // Set after attaching to A; only the translation is compared after the load.
  c->SetNodeTM(0, tm);
  c->SetObjOffsetPos(Point3(1, 0, 0));
  c->Hide(TRUE);
  c->SetLayerName(L"Walls");
  b->SetGroupHead(TRUE);

  MultiMtl* multi = NewDefaultMultiMtl();
  multi->SetName(L"Multi");
  StdMat2* red = NewDefaultStdMat();
  red->SetName(L"Red");
  red->SetDiffuse(Color(1, 0, 0));
  MSTR slot(L"Front");
  multi->SetSubMtlAndName(0, red, slot);
  // Growing to three slots after filling slot 0 leaves slot 1 empty, expected as null after the
  // load; slot 2 and B share Red with slot 0.
  multi->SetNumSubMtls(3);  // an empty slot between
  multi->SetSubMtl(2, red);
  a->SetMtl(multi);
  b->SetMtl(red);
  // Units and time are set before the save and put back to the defaults before the load, so only
  // the file can bring them back.
  SetSystemUnitInfo(UNITS_CENTIMETERS, 2.5f);
  GetCOREInterface()->SetTime(320);

  std::vector<uint8_t> bytes = Save();
  HostResetScene();
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  GetCOREInterface()->SetTime(0);
  Load(bytes);

  a = Node(L"A"), b = Node(L"B"), c = Node(L"\u7403 C");
  ASSERT_TRUE(a && b && c);
  // Pointer equality: the instance comes back as one object, not two copies.
  EXPECT_EQ(a->GetObjectRef(), b->GetObjectRef());
  auto* da = static_cast<IDerivedObject*>(a->GetObjectRef());
  auto* dc = static_cast<IDerivedObject*>(c->GetObjectRef());
  EXPECT_EQ(da->GetModifier(0), dc->GetModifier(0));
  EXPECT_EQ(c->GetParentNode(), a);
  EXPECT_EQ(c->GetNodeTM(0).GetTrans(), Point3(4, 5, 6));
  EXPECT_EQ(c->GetObjOffsetPos(), Point3(1, 0, 0));
  EXPECT_TRUE(c->IsHidden());
  EXPECT_EQ(c->LayerName(), L"Walls");
  EXPECT_TRUE(b->IsGroupHead());

  auto* m = dynamic_cast<MultiMtl*>(a->GetMtl());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetName(), MSTR(L"Multi"));
  ASSERT_EQ(m->NumSubMtls(), 3);
  EXPECT_EQ(m->GetSubMtlSlotName(0, false), MSTR(L"Front"));
  EXPECT_EQ(m->GetSubMtl(1), nullptr);
  EXPECT_EQ(m->GetSubMtl(0), m->GetSubMtl(2));
  EXPECT_EQ(m->GetSubMtl(0), b->GetMtl());
  EXPECT_EQ(b->GetMtl()->GetDiffuse(), Color(1, 0, 0));

  int type = 0;
  float scale = 0;
  GetSystemUnitInfo(&type, &scale);
  EXPECT_EQ(type, UNITS_CENTIMETERS);
  EXPECT_EQ(scale, 2.5f);
  EXPECT_EQ(GetCOREInterface()->GetTime(), 320);
}

// A class of a plug-in this host does not have, with data of its own.
class ForeignObject : public GeomObject {
 public:
  // A class id for which the host has no descriptor, so the loader must keep the object without
  // knowing its class.
  Class_ID ClassID() override { return Class_ID(0x7E57F00D, 0x1234); }
  // One reference, the material, so a kept object must also keep its links to known objects.
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int) override { return mtl; }
  void SetReference(int, ReferenceTarget* r) override { mtl = r; }
  // Two chunks of its own, a wide string and a 4-byte integer, which the host cannot read; the
  // resave must carry them as they were.
  IOResult Save(ISave* isave) override {
    isave->BeginChunk(0x500);
    isave->WriteWString(L"foreign \u00e9t\u00e9");
    isave->EndChunk();
    isave->BeginChunk(0x501);
    int v = 42;
    isave->Write(&v, 4, nullptr);
    isave->EndChunk();
    return IO_OK;
  }
  ReferenceTarget* mtl = nullptr;
};

TEST_F(SceneFile, UnknownClassesAreKeptAndWrittenBackUnchanged) {
  auto* foreign = new ForeignObject();
  StdMat2* mtl = NewDefaultStdMat();
  mtl->SetName(L"Kept");
  foreign->ReplaceReference(0, mtl);
  INode* n = CreateObjectNode(foreign, L"Foreign");
  // A second node on the same foreign object, so an unknown object must also stay shared.
  CreateObjectNode(n->GetObjectRef(), L"Foreign2");
  std::vector<uint8_t> bytes = Save();
  HostResetScene();
  Load(bytes);
  Object* kept = Node(L"Foreign")->GetObjectRef();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->ClassID(), Class_ID(0x7E57F00D, 0x1234));
  EXPECT_EQ(kept, Node(L"Foreign2")->GetObjectRef());
  EXPECT_EQ(kept->GetReference(0), Node(L"Foreign")->GetObjectRef()->GetReference(0));
  // Byte-for-byte equality shows the chunks, the reference and the sharing were written back as
  // read.
  EXPECT_EQ(Save(), bytes);
}

TEST_F(SceneFile, ChainsDeeperThanAnySceneAreRefused) {
  // Counted as the file nests them: the node holding the first object is a link too.
  struct Case {
    const char* what;
    // The deepest chain that still saves: 999 objects plus the holding node, or 1000 nodes, which
    // is the limit the error text names.
    int deepest;
    void (*build)(int links);
  };
  const Case cases[] = {
      {"references", 999,
       [](int depth) {
         // Each object references the next, depth objects in all; only the first sits on a node.
         auto* first = new ForeignObject();
         ForeignObject* last = first;
         for (int i = 1; i < depth; ++i) {
           auto* next = new ForeignObject();
           last->ReplaceReference(0, next);
           last = next;
         }
         CreateObjectNode(first, L"Chain");
       }},
      {"parents", 1000,
       [](int depth) {
         INode* parent = CreateObjectNode(MakeBoxObject(1, 1, 1), L"Level");
         for (int i = 1; i < depth; ++i) {
           // Children have no object and all share the name Level; only the root node has a box.
           INode* child = CreateObjectNode(nullptr, L"Level");
           parent->AttachChild(child);
           parent = child;
         }
       }},
  };
  for (const Case& c : cases) {
    // For each case the deepest allowed chain saves, one link more is refused at save, and the
    // allowed file loads and saves back to the same bytes.
    c.build(c.deepest);
    std::vector<uint8_t> ok = Save();
    // The scene is cleared before the deeper chain is built, so that chain is the only one in the
    // scene.
    HostResetScene();
    c.build(c.deepest + 1);
    // The reader refuses the deeper chain, so the save does too: no file that cannot load.
    std::vector<uint8_t> deep;
    std::string error;
    EXPECT_FALSE(HostSaveScene(deep, error)) << c.what;
    EXPECT_NE(error.find("deeper than 1000"), std::string::npos) << c.what << ": " << error;
    HostResetScene();
    Load(ok);
    EXPECT_EQ(Save(), ok) << c.what;
    HostResetScene();
  }
}

void SetChecksum(std::vector<uint8_t>& bytes) {
  // Preamble layout as this code writes it: checksum in bytes 12 to 15, body length in bytes 16 to
  // 23, body from byte 24, both in native byte order; the file must be at least 24 bytes long.
  uint64_t length = bytes.size() - 24;
  std::memcpy(&bytes[16], &length, 8);
  // The checksum is the CRC-32 of the body (zlib's, the common polynomial).
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 24; i < bytes.size(); ++i) {
    c ^= bytes[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only for a set bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  // The final inversion completes the CRC-32 that started from all ones.
  uint32_t crc = ~c;
  std::memcpy(&bytes[12], &crc, 4);
}

// Version 1 files were written with the host's earlier flag values: a triangle hidden with
// the earlier bit and a poly edge marked "no cross" with it come back hidden and marked.
TEST_F(SceneFile, Version1FilesAreReadThroughTheirEarlierFlagValues) {
  TriObject* tri = CreateNewTriObject();
  tri->mesh.setNumVerts(3);
  tri->mesh.setNumFaces(1);
  tri->mesh.setVert(0, 0, 0, 0), tri->mesh.setVert(1, 1, 0, 0), tri->mesh.setVert(2, 0, 1, 0);
  tri->mesh.faces[0].setVerts(0, 1, 2);
  tri->mesh.faces[0].flags |= 0x20;  // hidden, as version 1 stored it
  CreateObjectNode(tri, L"Tri");
  PolyObject* poly = CreateEditablePolyObject();
  poly->mm.SetMapNum(0);
  poly->mm.setNumVerts(3);
  // Vertex i is at (i % 2, i / 2): (0,0), (1,0), (0,1).
  for (int i = 0; i < 3; ++i) poly->mm.V(i)->p = Point3(float(i % 2), float(i / 2), 0.0f);
  int tri3[3] = {0, 1, 2};
  poly->mm.NewFace(0, 3, tri3);
  poly->mm.FillInMesh();
  // FillInMesh builds the edges; at least one is needed to carry the flag.
  ASSERT_GT(poly->mm.nume, 0);
  // The flags go out, get the extra bit and go back in, so the other flags of the edge stay as
  // they were.
  poly->mm.e[0].ImportFlags(poly->mm.e[0].ExportFlags() | 0x10000);  // "no cross" in version 1
  CreateObjectNode(poly, L"Poly");

  std::vector<uint8_t> bytes = Save();
  // Byte 8 holds the format version; the save must be the current version before it is rewritten
  // as 1.
  ASSERT_EQ(bytes[8], kSceneFileVersion);
  bytes[8] = 1;
  SetChecksum(bytes);
  Load(bytes);
  std::map<std::wstring, INode*> byName;
  for (INode* n : HostSceneNodes()) byName[n->GetName()] = n;
  ASSERT_TRUE(byName.count(L"Tri") && byName.count(L"Poly"));
  auto* tri2 = static_cast<TriObject*>(byName[L"Tri"]->GetObjectRef());
  EXPECT_TRUE(tri2->mesh.faces[0].Hidden());
  // The earlier bit is mapped to the current hidden flag and then cleared.
  EXPECT_EQ(tri2->mesh.faces[0].flags & 0x20, 0u);
  auto* poly2 = static_cast<PolyObject*>(byName[L"Poly"]->GetObjectRef());
  EXPECT_TRUE(poly2->mm.e[0].GetFlag(MN_EDGE_NOCROSS));
  // Likewise the earlier edge bit becomes MN_EDGE_NOCROSS and is cleared.
  EXPECT_FALSE(poly2->mm.e[0].GetFlag(0x10000));

  // The same file as version 2 keeps the bits as they are.
  bytes[8] = 2;
  SetChecksum(bytes);
  Load(bytes);
  for (INode* n : HostSceneNodes()) {
    if (std::wstring(n->GetName()) == L"Tri") {
      // Read as version 2, 0x20 is not the hidden flag, so the same face loads as not hidden.
      EXPECT_FALSE(static_cast<TriObject*>(n->GetObjectRef())->mesh.faces[0].Hidden());
    }
  }
}

// --- damaged files ---


class DamagedSceneFile : public SceneFile {
 protected:
  void SetUp() override {
    // good_ holds every class and is the source of all damage; current_ is a one-box scene that
    // every refused load must leave as it is.
    BuildEveryClass();
    good_ = Save();
    // The scene that must survive every refused load: a different one.
    HostResetScene();
    CreateObjectNode(MakeBoxObject(1, 1, 1), L"Current");
    current_ = Save();
  }
  // Loads bad bytes: either refused with a reason and the current scene untouched, or
  // loaded; true when refused.
  bool TryLoad(const std::vector<uint8_t>& bad) {
    std::string error;
    // A damaged file that still loads must evaluate and save; the scene is then reset and rebuilt
    // and current_ taken again, so later refusals compare against a fresh one-box scene.
    if (HostLoadScene(bad.data(), bad.size(), error)) {
      // Whatever loaded must work: evaluate it and save it again.
      for (INode* n : HostSceneNodes()) n->EvalWorldState(0);
      Save();
      HostResetScene();
      SetSystemUnitInfo(UNITS_INCHES, 1.0f);
      GetCOREInterface()->SetTime(0);
      CreateObjectNode(MakeBoxObject(1, 1, 1), L"Current");
      current_ = Save();
      return false;
    }
    // A refusal must give a reason and leave the scene saving to the same bytes as before.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Save(), current_);
    return true;
  }
  std::vector<uint8_t> good_, current_;
};

std::vector<size_t> ChunkBoundaries(const std::vector<uint8_t>& file) {
  std::vector<size_t> out;
  // The walk starts after the 24-byte preamble.
  MemoryLoad in(file.data() + 24, file.size() - 24);
  std::function<void()> walk = [&]() {
    while (in.OpenChunk() == IO_OK) {
      // Offsets are from the start of the whole file, so they can be used directly as cut lengths.
      size_t start = static_cast<size_t>(in.CurrentChunkStart() - file.data());
      out.push_back(start);
      // A chunk's end is its start plus header size plus body length.
      out.push_back(start + kChunkHeaderSize + static_cast<size_t>(in.CurChunkLength()));
      // Recursion into container chunks adds the boundaries of nested chunks; walk captures itself
      // by reference for this.
      if (in.CurChunkType() == CONTAINER_CHUNK) walk();
      in.CloseChunk();
    }
  };
  walk();
  std::sort(out.begin(), out.end());
  // A chunk's end is often the next chunk's start, so duplicates are removed after sorting.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST_F(DamagedSceneFile, TruncationsAtEveryChunkBoundaryAreRefused) {
  std::vector<size_t> cuts = ChunkBoundaries(good_);
  // More than 50 boundaries, so the cuts reach into many nested chunks.
  ASSERT_GT(cuts.size(), 50u);
  for (size_t cut : cuts) {
    // The end of the last chunk is the whole file, which is no truncation.
    if (cut >= good_.size()) continue;
    std::vector<uint8_t> bad(good_.begin(), good_.begin() + static_cast<long>(cut));
    // A raw cut keeps the old length and checksum, so the preamble already disagrees with the
    // body.
    EXPECT_TRUE(TryLoad(bad)) << "raw cut at " << cut;
    SetChecksum(bad);  // a cut that the preamble agrees with: the chunks must catch it
    EXPECT_TRUE(TryLoad(bad)) << "consistent cut at " << cut;
  }
}

TEST_F(DamagedSceneFile, ByteFlipsNeverCrashAndRefusalsLeaveTheSceneAlone) {
  // A fixed seed gives the same damage on every run.
  std::mt19937 rng(2026);
  int refusedRaw = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good_;
    // XOR with 1 to 255 is never zero, so each round changes exactly one byte, anywhere in the
    // file, preamble included.
    bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    refusedRaw += TryLoad(bad);
  }
  EXPECT_EQ(refusedRaw, 300);  // the checksum catches every flip
  // With the checksum made to agree, the readers themselves face the damage.
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bad = good_;
    int flips = 1 + static_cast<int>(rng() % 4);
    // One to four flips in the body only, so the preamble stays valid once the checksum is redone.
    for (int k = 0; k < flips; ++k) bad[24 + rng() % (bad.size() - 24)] ^= static_cast<uint8_t>(1 + rng() % 255);
    SetChecksum(bad);
    // The outcome is not counted: the round passes when TryLoad's checks hold, whether the file
    // loads or is refused.
    TryLoad(bad);
  }
}

TEST_F(DamagedSceneFile, NewerVersionsAndOtherFilesAreRefusedWithAReason) {
  std::vector<uint8_t> newer = good_;
  // One past the current version; the error must name that version number.
  newer[8] = kSceneFileVersion + 1;
  std::string error;
  EXPECT_FALSE(HostLoadScene(newer.data(), newer.size(), error));
  EXPECT_NE(error.find("format version " + std::to_string(kSceneFileVersion + 1)), std::string::npos) << error;
  // Five bytes of text, shorter than the preamble.
  std::vector<uint8_t> text = {'b', 'o', 'x', '(', ')'};
  EXPECT_FALSE(HostLoadScene(text.data(), text.size(), error));
  EXPECT_NE(error.find("not a scene file"), std::string::npos) << error;
  // Neither refusal touched the scene SetUp left.
  EXPECT_EQ(Save(), current_);
}

}  // namespace
