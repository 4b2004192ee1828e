// What the SketchUp export writes for a scene: definitions shared by instances,
// groups, faces and their edges, curves, transforms, progress and cancel.
#include <stdexcept>

#include "suexport_fixture.h"
#include "stdmat.h"
#include "win/process.h"

using namespace sutest;

namespace {

// Adds nothing to the base fixture; the name only groups the scene walk tests.
class SceneWalk : public SuExportTest {};

const std::vector<Point3> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

TEST_F(SceneWalk, NodesSharingAMeshShareOneDefinition) {
  // Both nodes use one TriObject, which is what lets the export write a single definition.
  TriObject* box = MakeBox(10, 20, 30);
  INode* a = CreateObjectNode(box, L"Box001");
  INode* b = CreateObjectNode(box, L"Box002");
  Matrix3 tm;
  tm.SetTrans(Point3(100, 0, 0));
  b->SetNodeTM(0, tm);
  ASSERT_EQ(Export(), 1);
  // Progress counts the shared object once: it ends at 100 percent, not 200.
  EXPECT_EQ(GetHostInterface()->ProgressShown().back(), 100);
  EXPECT_FALSE(GetHostInterface()->ProgressRunning());
  // A mesh whose box is a point is left out entirely.
  CreateObjectNode(MakeMesh({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}}), L"Flat");
  // A second export with the point-sized mesh added must still give one definition and two
  // instances.
  ASSERT_EQ(Export(), 1);
  auto defs = Definitions();
  ASSERT_EQ(defs.size(), 1u);
  auto inst = Instances(Root());
  ASSERT_EQ(inst.size(), 2u);

  // The definition is 10 inches across; each instance scales it back to the box and places it.
  SUEntitiesRef ents = EntitiesOf(defs[0]);
  EXPECT_NEAR(Diagonal(ents), 10.0, 1e-4);
  // sqrt(100 + 400 + 900) is about 37.42, so the expected scale is about 3.742.
  double boxDiagonal = std::sqrt(10.0 * 10 + 20 * 20 + 30 * 30);
  for (size_t i = 0; i < 2; ++i) {
    SUTransformation t = TransformOf(inst[i]);
    SUPoint3D far{0, 0, 0};
    for (SUFaceRef f : Faces(ents)) {
      size_t n = 0;
      SUFaceGetNumVertices(f, &n);
      std::vector<SUVertexRef> vs(n);
      SUFaceGetVertices(f, n, vs.data(), &n);
      for (SUVertexRef v : vs) {
        SUPoint3D p{};
        SUVertexGetPosition(v, &p);
        // Keeps the vertex with the largest coordinate sum, the box's far corner, which must land
        // at (10, 20, 30) for the first instance and 100 further along x for the second.
        if (p.x + p.y + p.z > far.x + far.y + far.z) far = p;
      }
    }
    Point3 w = Apply(t, far);
    EXPECT_NEAR(w.x, i == 0 ? 10.0f : 110.0f, 1e-3);
    EXPECT_NEAR(w.y, 20.0f, 1e-3);
    EXPECT_NEAR(w.z, 30.0f, 1e-3);
    // The first matrix entry is checked as the scale, which holds because the nodes are not
    // rotated.
    EXPECT_NEAR(t.values[0], boxDiagonal / 10.0, 1e-4);
  }
  std::string names[2];
  for (size_t i = 0; i < 2; ++i) {
    SUStringRef s = SU_INVALID;
    SUStringCreate(&s);
    SUComponentInstanceGetName(inst[i], &s);
    char buf[64];
    size_t n = 0;
    SUStringGetUTF8(s, sizeof buf, buf, &n);
    names[i] = buf;
    SUStringRelease(&s);
  }
  // Instances keep their node names and come out in creation order.
  EXPECT_EQ(names[0], "Box001");
  EXPECT_EQ(names[1], "Box002");
  (void)a;
}

// A box's 12 triangles must merge into 6 quads bounded by 12 edges in every case; only the smooth
// and hidden counts change with the settings.
TEST_F(SceneWalk, BoxFacesMergeIntoQuadsWithSmoothAndHiddenEdges) {
  struct Case {
    const char* name;
    bool clearSmGrp, hideEdges, sameGroups;
    size_t smoothEdges, hiddenEdges;
  };
  // A box's quads meet at 12 edges; with one smoothing group for all faces they are smooth.
  const Case cases[] = {
      {"own groups", false, false, false, 0, 0},
      {"one group", false, false, true, 12, 0},
      {"one group, clearSmGrp", true, false, true, 0, 0},
      {"hideEdges", false, true, false, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostResetScene();
    // The two case flags are passed through CallSu before the box is built, so they apply to this
    // export.
    CallSu(9, {FPValue::Int(c.clearSmGrp)});
    CallSu(3, {FPValue::Int(c.hideEdges)});
    TriObject* box = MakeBox(10, 10, 10);
    if (c.sameGroups)
      for (int f = 0; f < 12; ++f) box->GetMesh().faces[f].setSmGroup(1);
    CreateObjectNode(box, L"Box");
    ASSERT_EQ(Export(), 1);
    SUEntitiesRef ents = EntitiesOf(Definitions()[0]);
    EXPECT_EQ(Faces(ents).size(), 6u);
    auto edges = Edges(ents);
    EXPECT_EQ(edges.size(), 12u);
    size_t smooth = 0, hidden = 0;
    for (SUEdgeRef e : edges) {
      bool s = false, h = false;
      SUEdgeGetSmooth(e, &s);
      SUDrawingElementGetHidden(SUEdgeToDrawingElement(e), &h);
      smooth += s;
      hidden += h;
    }
    EXPECT_EQ(smooth, c.smoothEdges);
    EXPECT_EQ(hidden, c.hiddenEdges);
  }
}

TEST_F(SceneWalk, InvisibleEdgesStaySoftWhenFacesFold) {
  // Two triangles folded along an invisible edge: not coplanar, so the soft edge stays.
  CallSu(9, {FPValue::Int(1)});
  // Vertex 3 at z 5 raises the fold; edge 0 to 2 is hidden in both triangles and is the one soft
  // edge expected.
  CreateObjectNode(MakeMesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 5}},
                            {{0, 1, 2, {true, true, false}, 1}, {0, 2, 3, {false, true, true}, 1}}),
                   L"Fold");
  ASSERT_EQ(Export(), 1);
  SUEntitiesRef ents = EntitiesOf(Definitions()[0]);
  EXPECT_EQ(Faces(ents).size(), 2u);
  size_t soft = 0, smooth = 0;
  for (SUEdgeRef e : Edges(ents)) {
    bool s = false, m = false;
    SUEdgeGetSoft(e, &s);
    SUEdgeGetSmooth(e, &m);
    soft += s;
    smooth += m;
  }
  EXPECT_EQ(soft, 1u);
  EXPECT_EQ(smooth, 0u);
}

TEST_F(SceneWalk, SmoothingFollowsTheFacesOfEachElement) {
  // Two elements whose faces interleave in the mesh: the smoothing groups must be read
  // from the mesh faces the SketchUp faces came from, not from list positions.
  std::vector<Point3> p = {{0, 0, 0}, {10, 0, 0}, {10, 10, 5}, {0, 10, 0},
                           {50, 0, 0}, {60, 0, 0}, {60, 10, 5}, {50, 10, 0}};
  // Smoothing groups run 1, 2, 1, 4 by face: the first element's faces share group 1, while the
  // second element's groups 2 and 4 have no bit in common, so exactly one smooth edge is expected.
  CreateObjectNode(MakeMesh(p, {{0, 1, 2, {true, true, true}, 1},
                                {4, 5, 6, {true, true, true}, 2},
                                {0, 2, 3, {true, true, true}, 1},
                                {4, 6, 7, {true, true, true}, 4}}),
                   L"TwoParts");
  ASSERT_EQ(Export(), 1);
  size_t smooth = 0;
  for (SUEdgeRef e : Edges(EntitiesOf(Definitions()[0]))) {
    bool s = false;
    SUEdgeGetSmooth(e, &s);
    smooth += s;
  }
  EXPECT_EQ(smooth, 1u);  // only the first element's faces share a group
}

// An index of 40 in a four-vertex mesh drops that face and leaves 1, while a map channel with one
// face for two mesh faces still lets both faces through.
TEST_F(SceneWalk, BrokenFacesAreLeftOutWithoutReadingPastTheMesh) {
  struct Case {
    const char* name;
    bool cornerPastTheVertices;
    bool shortMapChannel;
    size_t faces;
  };
  const Case cases[] = {
      {"a corner past the vertex list", true, false, 1},
      {"a map channel with fewer faces than the mesh", false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostResetScene();
    TriObject* obj = MakeMesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 5}, {0, 10, 0}},
                              {{0, 1, 2}, {0, 2, c.cornerPastTheVertices ? 40 : 3}});
    Mesh& mesh = obj->GetMesh();
    if (c.shortMapChannel) {
      mesh.setMapSupport(1);
      mesh.setNumMapVerts(1, 3);
      mesh.setNumMapFaces(1, 1);
    }
    Mtl* m = NewDefaultStdMat();
    CreateObjectNode(obj, L"Broken")->SetMtl(m);
    ASSERT_EQ(Export(), 1);
    EXPECT_EQ(Faces(EntitiesOf(Definitions()[0])).size(), c.faces);
  }
}

// A closed square gives one curve of 4 edges, an open three-knot line gives one curve of 2 edges,
// and a single knot gives no definition at all.
TEST_F(SceneWalk, SplinesBecomeCurves) {
  struct Case {
    const char* name;
    std::vector<Point3> knots;
    bool closed;
    size_t curves, edges;
  };
  const Case cases[] = {
      {"closed square", kSquare, true, 1, 4},
      {"open polyline", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false, 1, 2},
      {"one knot", {{5, 5, 5}}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostResetScene();
    CreateObjectNode(MakeSpline(c.knots, c.closed), L"Line");
    // One knot has a degenerate box and is not written at all.
    ASSERT_EQ(Export(), 1);
    auto defs = Definitions();
    // Cases that expect no edges check only that no definition was made.
    if (c.edges == 0) {
      EXPECT_TRUE(defs.empty());
      continue;
    }
    ASSERT_EQ(defs.size(), 1u);
    SUEntitiesRef ents = EntitiesOf(defs[0]);
    size_t curves = 0;
    SUEntitiesGetNumCurves(ents, &curves);
    EXPECT_EQ(curves, c.curves);
    EXPECT_EQ(Edges(ents).size(), c.edges);
  }
}

TEST_F(SceneWalk, GroupsHoldTheirMembersUnlessTheirHeadIsNotExported) {
  for (bool selectedOnly : {false, true}) {
    SCOPED_TRACE(selectedOnly ? "selection without the head" : "whole scene");
    HostResetScene();
    INode* a = CreateObjectNode(MakeBox(10, 10, 10), L"A");
    INode* b = CreateObjectNode(MakeBox(5, 5, 5), L"B");
    Matrix3 tm;
    tm.SetTrans(Point3(40, 0, 0));
    b->SetNodeTM(0, tm);
    MakeGroup({a, b}, L"Group001");
    // A is selected first, which clears the selection, and then B is added without clearing, so
    // the group head itself stays unselected.
    GetCOREInterface()->SelectNode(a, 1);
    GetCOREInterface()->SelectNode(b, 0);
    ASSERT_EQ(Export(selectedOnly ? SCENE_EXPORT_SELECTED : 0), 1);
    auto groups = Groups(Root());
    SUEntitiesRef holder = Root();
    // Starts as the identity so the world-position check below works unchanged when there is no
    // group.
    SUTransformation groupTm{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    if (selectedOnly) {
      EXPECT_TRUE(groups.empty());
    } else {
      ASSERT_EQ(groups.size(), 1u);
      SUGroupGetEntities(groups[0], &holder);
      SUGroupGetTransform(groups[0], &groupTm);
      // The group's translation is 20 on x, and B's local origin must still map back to 40 through
      // both transforms.
      EXPECT_EQ(groupTm.values[12], 20.0);
      EXPECT_TRUE(Instances(Root()).empty());
    }
    // With no group, both instances sit at the root, so holder stays Root().
    auto inst = Instances(holder);
    ASSERT_EQ(inst.size(), 2u);
    // B's origin lands at x = 40 in the world either way.
    SUTransformation tb = TransformOf(inst[1]);
    Point3 inGroup = Apply(tb, SUPoint3D{0, 0, 0});
    Point3 world = Apply(groupTm, SUPoint3D{inGroup.x, inGroup.y, inGroup.z});
    EXPECT_NEAR(world.x, 40.0f, 1e-4);
  }
}

// A and B share the Walls layer and C keeps the default, so two layers exist in all; the third
// instance reports no layer.
TEST_F(SceneWalk, LayersOtherThanTheDefaultAreWritten) {
  INode* a = CreateObjectNode(MakeBox(10, 10, 10), L"A");
  INode* b = CreateObjectNode(MakeBox(10, 10, 10), L"B");
  INode* c = CreateObjectNode(MakeBox(10, 10, 10), L"C");
  a->SetLayerName(L"Walls");
  b->SetLayerName(L"Walls");
  (void)c;
  ASSERT_EQ(Export(), 1);
  size_t n = 0;
  SUModelGetNumLayers(model, &n);
  EXPECT_EQ(n, 2u);  // "Layer0" and "Walls" once
  auto inst = Instances(Root());
  ASSERT_EQ(inst.size(), 3u);
  SULayerRef layer = SU_INVALID;
  EXPECT_EQ(SUDrawingElementGetLayer(SUComponentInstanceToDrawingElement(inst[1]), &layer), SU_ERROR_NONE);
  EXPECT_EQ(SUDrawingElementGetLayer(SUComponentInstanceToDrawingElement(inst[2]), &layer), SU_ERROR_NO_DATA);
}

// The host cancels at 50 percent; the export must return 0, write no file and close progress.
TEST_F(SceneWalk, CancellingWritesNothing) {
  for (int i = 0; i < 3; ++i) CreateObjectNode(MakeBox(10, 10, 10 + i), L"Box");
  GetHostInterface()->cancelAtPercent = 50;
  EXPECT_EQ(Export(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("out.skp")));
  EXPECT_FALSE(GetHostInterface()->ProgressRunning());
  // Whole percents only, each shown once.
  const auto& shown = GetHostInterface()->ProgressShown();
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
}

TEST_F(SceneWalk, EscapeOrAStopRequestCancelsAsTheCancelButtonDoes) {
  CreateObjectNode(MakeBox(10, 10, 10), L"Box");
  // A static local can be read by the captureless lambda below, which lets each case change what
  // the stop request returns.
  static bool stop = false;
  GetHostInterface()->stopRequested = [] { return stop; };
  struct Case {
    bool escape, stopRequest;
    int result;
  } cases[] = {{true, false, 0}, {false, true, 0}, {false, false, IMPEXP_SUCCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.escape << c.stopRequest);
    HostSetKeyDown(VK_ESCAPE, c.escape);
    stop = c.stopRequest;
    // The old output is removed first, so its existence afterwards reflects this case alone.
    std::filesystem::remove(Path("out.skp"));
    EXPECT_EQ(Export(), c.result);
    EXPECT_EQ(std::filesystem::exists(Path("out.skp")), c.result == IMPEXP_SUCCESS);
  }
  // Both hooks are cleared so that later tests are not cancelled by them.
  HostSetKeyDown(VK_ESCAPE, false);
  GetHostInterface()->stopRequested = nullptr;
}

// An object whose box cannot be taken: what a plug-in failing mid-export looks like.
class ThrowingObject : public GeomObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57000F, 3); }
  // Reports every conversion as possible, and the box request then throws the runtime_error whose
  // text the export test expects to see.
  int CanConvertToType(Class_ID) override { return 1; }
  void GetDeformBBox(TimeValue, Box3&, Matrix3*, BOOL) override { throw std::runtime_error("bounding box failed"); }
};

// The exception's text must become one new message box with the caption BVN Error, while the
// export fails, writes no file and closes progress.
TEST_F(SceneWalk, AnExceptionIsShownAndTheExportFails) {
  CreateObjectNode(new ThrowingObject(), L"Bad");
  size_t shown = HostMessageBoxes().size();
  EXPECT_EQ(Export(), IMPEXP_FAIL);
  ASSERT_EQ(HostMessageBoxes().size(), shown + 1);
  EXPECT_EQ(HostMessageBoxes().back().caption, L"BVN Error");
  EXPECT_EQ(HostMessageBoxes().back().text, L"bounding box failed");
  EXPECT_FALSE(std::filesystem::exists(Path("out.skp")));
  EXPECT_FALSE(GetHostInterface()->ProgressRunning());
}

}  // namespace
