// bvn.getBound, bvn.removeEdges and bvn.getDoorsBd called as scripts call them.
#include <malloc.h>

#include <cmath>
#include <functional>

#include "hostprims.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "modstack.h"
#include "terrain_support.h"
#include "triobj.h"

// Entry points of the script primitives. Each is called directly with an argument array and its
// count, as the script engine calls them.
Value* getBound_cf(Value** arg_list, int count);
Value* removeEdges_cf(Value** arg_list, int count);
Value* getDoorsBd_cf(Value** arg_list, int count);

namespace {

using terrain_test::WorkerFixture;


// Same teardown order as WorkerInput: the scene is reset before the base fixture clears the worker
// path, the keys and the folder.
class WorkerPrimitives : public WorkerFixture {
 protected:
  void TearDown() override {
    HostResetScene();
    WorkerFixture::TearDown();
  }
};

// The vector is taken by value, so the arguments outlive the call. An empty vector gives count 0,
// which ArgumentErrors relies on.
Value* Call(Value* (*fn)(Value**, int), std::vector<Value*> args) {
  return fn(args.data(), static_cast<int>(args.size()));
}

Value* NodeArg(INode* n) { return MAXNode::intern(n); }

Array* NodeArray(const std::vector<INode*>& nodes) {
  auto* a = new Array();
  for (INode* n : nodes) a->append(NodeArg(n));
  return a;
}

// A pure translation places the box, so its world points are its object points shifted by pos.
INode* BoxNode(float length, float width, float height, int heightSegs, Point3 pos) {
  INode* node = CreateObjectNode(MakeBoxObject(length, width, height, 1, 1, heightSegs));
  node->SetNodeTM(0, TransMatrix(pos));
  return node;
}

// --- getDoorsBd ---

TEST_F(WorkerPrimitives, DoorBoundsKeepTheMiddleBand) {
  // With a 2-high box in 2 segments, the band is the row at z = 1 over the 1 × 1 base. For doors
  // at x 0 and 5 under a frame moved by +10 in x, the band spans x from −0.5 to 5.5 shifted by
  // −10, giving −10.5 to −4.5. Adding a 10-high door with no middle row leaves x and y as they
  // were but raises the band's top from z 1 to 2. A NaN position or an infinite frame gives
  // undefined.
  struct Case {
    const char* what;
    std::vector<std::tuple<float, int, Point3>> doors;  // height, height segments, position
    Matrix3 frame;
    bool defined;
    Point3 low, high;
  } cases[] = {
      {"box with only bottom and top rows", {{2.0f, 1, Point3(0, 0, 0)}}, Matrix3(), false, {}, {}},
      {"a row at mid height", {{2.0f, 2, Point3(0, 0, 0)}}, Matrix3(), true, {-0.5f, -0.5f, 1.0f}, {0.5f, 0.5f, 1.0f}},
      {"two doors, frame moved along x",
       {{2.0f, 2, Point3(0, 0, 0)}, {2.0f, 2, Point3(5, 0, 0)}},
       TransMatrix(Point3(10, 0, 0)),
       true,
       {-10.5f, -0.5f, 1.0f},
       {-4.5f, 0.5f, 1.0f}},
      {"a tall door sets the band for all", {{2.0f, 2, Point3(0, 0, 0)}, {10.0f, 1, Point3(3, 0, 0)}}, Matrix3(), true,
       {-0.5f, -0.5f, 1.0f}, {0.5f, 0.5f, 2.0f}},
      {"a door at a place that is not a number", {{2.0f, 2, Point3(std::nanf(""), 0.0f, 0.0f)}}, Matrix3(), false, {}, {}},
      {"an infinite frame", {{2.0f, 2, Point3(0, 0, 0)}}, TransMatrix(Point3(0.0f, 0.0f, HUGE_VALF)), false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<INode*> nodes;
    for (auto& [h, segs, pos] : c.doors) nodes.push_back(BoxNode(1, 1, h, segs, pos));
    Value* r = Call(getDoorsBd_cf, {NodeArray(nodes), new Matrix3Value(c.frame)});
    // Compares against the single undefined value.
    ASSERT_EQ(r != &undefined, c.defined);
    if (!c.defined) continue;
    auto* arr = static_cast<Array*>(r);
    ASSERT_EQ(arr->size, 2);
    Point3 low = arr->data[0]->to_point3(), high = arr->data[1]->to_point3();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(low[k], c.low[k], 1e-5f) << k;
      EXPECT_NEAR(high[k], c.high[k], 1e-5f) << k;
    }
    HostResetScene();
  }
  // An empty door array gives undefined.
  EXPECT_EQ(Call(getDoorsBd_cf, {new Array(), new Matrix3Value(Matrix3())}), &undefined);
}

// A door held as a triangle mesh is read through a poly copy: the same band as the poly
// door gives, and the copy is freed (a kept copy of this door holds about a hundred
// kilobytes, a hundred calls megabytes).
TEST_F(WorkerPrimitives, DoorBoundsOfATriangleMeshMatchThePolyAndFreeTheCopy) {
  // A 1 × 1 × 2 box with 10 segments along each side, copied into a triangle mesh by OutToTri.
  PolyObject* poly = MakeBoxObject(1, 1, 2, 10, 10, 10);
  TriObject* tri = CreateNewTriObject();
  poly->mm.OutToTri(tri->mesh);
  INode* polyDoor = CreateObjectNode(poly);
  INode* triDoor = CreateObjectNode(tri);
  auto band = [](INode* door) {
    Value* r = Call(getDoorsBd_cf, {NodeArray({door}), new Matrix3Value(Matrix3())});
    EXPECT_NE(r, &undefined);
    auto* arr = static_cast<Array*>(r);
    return std::make_pair(arr->data[0]->to_point3(), arr->data[1]->to_point3());
  };
  const auto fromPoly = band(polyDoor), fromTri = band(triDoor);
  EXPECT_EQ(fromTri.first, fromPoly.first);
  EXPECT_EQ(fromTri.second, fromPoly.second);
  // uordblks is the number of heap bytes in use. After 100 more calls on the triangle door, growth
  // must stay under 1 << 20 = 1,048,576 bytes.
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) band(triDoor);
  const size_t after = mallinfo2().uordblks;
  EXPECT_LT(after, before + (1u << 20)) << "the heap grew by " << (after - before) << " bytes";
}

// --- removeEdges ---

TEST_F(WorkerPrimitives, RemoveEdgesWorksOnBareEditablePolysOnly) {
  // A 2 x 2 plane: removing the four inner edges leaves one quad; the mid-side
  // vertices then lie on straight runs and go too.
  PolyObject* plane = MakePlaneObject(10, 10, 2, 2);
  INode* node = CreateObjectNode(plane);
  BitArrayValue* inner = new BitArrayValue(plane->mm.nume);
  // An edge is inner when it has a second face (f2 ≥ 0). On the 3 × 3 vertex grid, that is 4 of
  // the 12 edges; the other 8 lie on the border.
  for (int e = 0; e < plane->mm.nume; ++e) inner->bits.Set(e, plane->mm.e[static_cast<size_t>(e)].f2 >= 0);
  ASSERT_EQ(inner->bits.NumberSet(), 4);
  EXPECT_EQ(Call(removeEdges_cf, {NodeArg(node), inner}), &true_value);
  int liveFaces = 0, liveVerts = 0;
  // Removed faces and vertices stay in the arrays, flagged MN_DEAD, so only unflagged ones are
  // counted. Of the 9 vertices, only the 4 corners remain.
  for (int f = 0; f < plane->mm.numf; ++f) liveFaces += plane->mm.F(f)->GetFlag(MN_DEAD) ? 0 : 1;
  for (int v = 0; v < plane->mm.numv; ++v) liveVerts += plane->mm.V(v)->GetFlag(MN_DEAD) ? 0 : 1;
  EXPECT_EQ(liveFaces, 1);
  EXPECT_EQ(liveVerts, 4);

  // An editable mesh is not touched.
  TriObject* tri = CreateNewTriObject();
  // A single triangle is enough, because the call should refuse any editable mesh before reading
  // the edge set.
  tri->mesh.setNumVerts(3);
  tri->mesh.setNumFaces(1);
  tri->mesh.faces[0].setVerts(0, 1, 2);
  INode* meshNode = CreateObjectNode(tri);
  EXPECT_EQ(Call(removeEdges_cf, {NodeArg(meshNode), new BitArrayValue(3)}), &false_value);
  EXPECT_EQ(tri->mesh.getNumFaces(), 1);

  // A poly under a modifier is not bare.
  INode* stacked = CreateObjectNode(MakeBoxObject(1, 1, 1));
  // Only a derived object is made here, with no modifier added. The test expects that alone to
  // make the node count as not bare.
  GetOrCreateDerivedObject(stacked);
  EXPECT_EQ(Call(removeEdges_cf, {NodeArg(stacked), new BitArrayValue(12)}), &false_value);

  // A set longer than the mesh's edges names nothing past them.
  PolyObject* box = MakeBoxObject(1, 1, 1);
  INode* boxNode = CreateObjectNode(box);
  // The only bit set lies 10 past the last edge. The call still returns true, and every vertex,
  // edge and face remains live.
  BitArrayValue* beyond = new BitArrayValue(box->mm.nume + 50);
  beyond->bits.Set(box->mm.nume + 10);
  const int boxVerts = box->mm.numv, boxEdges = box->mm.nume, boxFaces = box->mm.numf;
  EXPECT_EQ(Call(removeEdges_cf, {NodeArg(boxNode), beyond}), &true_value);
  // Generic over the vertex, edge and face arrays, all of which carry the MN_DEAD flag.
  auto live = [](const auto* items, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += items[i].GetFlag(MN_DEAD) ? 0 : 1;
    return n;
  };
  EXPECT_EQ(live(box->mm.v.data(), box->mm.numv), boxVerts);
  EXPECT_EQ(live(box->mm.e.data(), box->mm.nume), boxEdges);
  EXPECT_EQ(live(box->mm.f.data(), box->mm.numf), boxFaces);
}

// --- getBound ---

TEST_F(WorkerPrimitives, BoundOfARotatedBoxIsItsCorners) {
  // The loops below expect this box's corners at x = ±2, y = ±1 and z from 0 to 1, in object
  // space.
  INode* node = CreateObjectNode(MakeBoxObject(2, 4, 1));
  Matrix3 tm = RotateZMatrix(0.5f) * RotateXMatrix(0.3f);
  tm.SetTrans(Point3(5, -3, 2));
  node->SetNodeTM(0, tm);
  node->SetObjOffsetPos(Point3(0.5f, 0.0f, 0.0f));  // the mesh reaches the world through the offset too
  Value* r = Call(getBound_cf, {NodeArg(node)});
  ASSERT_TRUE(is_array(r));
  auto* arr = static_cast<Array*>(r);
  ASSERT_EQ(arr->size, 8);
  // The corners are compared in world space through the object matrix, which includes the offset.
  // They may come in any order, matched within 1e-3.
  Matrix3 objectTM = node->GetObjectTM(0);
  for (float x : {-2.0f, 2.0f})
    for (float y : {-1.0f, 1.0f})
      for (float z : {0.0f, 1.0f}) {
        Point3 corner = Point3(x, y, z) * objectTM;
        bool found = false;
        for (int i = 0; i < arr->size && !found; ++i) found = (arr->data[i]->to_point3() - corner).Length() < 1e-3f;
        EXPECT_TRUE(found) << corner.x << "," << corner.y << "," << corner.z;
      }

  // With a worker that exits 3, getBound still returns an array, but an empty one rather than
  // undefined.
  UseFakeWorker("exit 3");
  r = Call(getBound_cf, {NodeArg(node)});
  ASSERT_TRUE(is_array(r));
  EXPECT_EQ(static_cast<Array*>(r)->size, 0) << "a failed run gives an empty array";

  // A node with no object gives undefined.
  INode* shapeless = CreateObjectNode(nullptr);
  EXPECT_EQ(Call(getBound_cf, {NodeArg(shapeless)}), &undefined);
}

TEST_F(WorkerPrimitives, ArgumentErrors) {
  INode* box = CreateObjectNode(MakeBoxObject(1, 1, 1));
  INode* gone = CreateObjectNode(MakeBoxObject(1, 1, 1));
  Value* goneValue = NodeArg(gone);
  // The node's script wrapper is told of the deletion before the node is deleted. goneValue, taken
  // earlier, is then a deleted-object value.
  MAXNode::node_deleted(gone);
  gone->Delete(0);
  struct Case {
    const char* what;
    std::function<Value*()> call;
    const wchar_t* message;
  } cases[] = {
      {"getBound count", [&] { return Call(getBound_cf, {}); }, L"bvn.getBound wanted 1, got 0"},
      {"removeEdges count", [&] { return Call(removeEdges_cf, {NodeArg(box)}); }, L"bvn.removeEdges wanted 2, got 1"},
      {"removeEdges node", [&] { return Call(removeEdges_cf, {Integer::intern(3), new BitArrayValue(1)}); },
       L"Type error"},
      {"removeEdges deleted", [&] { return Call(removeEdges_cf, {goneValue, new BitArrayValue(1)}); },
       MXS_DELETED_OBJECT_MESSAGE},
      {"getDoorsBd count", [&] { return Call(getDoorsBd_cf, {new Array()}); }, L"bvn.getDoorsBd wanted 2, got 1"},
      {"getDoorsBd array", [&] { return Call(getDoorsBd_cf, {NodeArg(box), new Matrix3Value(Matrix3())}); },
       L"Type error"},
      {"getDoorsBd element",
       [&] {
         auto* a = new Array();
         a->append(Integer::intern(1));
         return Call(getDoorsBd_cf, {a, new Matrix3Value(Matrix3())});
       },
       L"Type error"},
      {"getDoorsBd deleted",
       [&] {
         auto* a = new Array();
         a->append(goneValue);
         return Call(getDoorsBd_cf, {a, new Matrix3Value(Matrix3())});
       },
       MXS_DELETED_OBJECT_MESSAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Every case must throw; returning normally is a failure.
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const MAXScriptException& e) {
      // The expected text is matched as a substring of the message, so extra context around it is
      // allowed.
      EXPECT_NE(e.message().find(c.message), std::wstring::npos) << std::string(e.what());
    }
  }
}

}  // namespace
