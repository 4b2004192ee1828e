// Faces, edges and curves of the model API's in-memory model.
#include <array>
#include <cmath>

#include "skp_fixture.h"

using namespace skptest;

namespace {

class Entities : public SkpTest {};

const std::vector<SUPoint3D> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// A new model whose entities hold the triangles; the caller releases the model.
SUEntitiesRef FilledModel(SUModelRef& model, const std::vector<SUPoint3D>& pts,
                          const std::vector<std::array<size_t, 3>>& tris) {
  SUModelCreate(&model);
  SUEntitiesRef ents = SU_INVALID;
  SUModelGetEntities(model, &ents);
  FillTriangles(ents, pts, tris);
  return ents;
}

// The triangles the face is drawn with.
size_t TrianglesOf(SUFaceRef face) {
  SUMeshHelperRef mesh = SU_INVALID;
  // A face the helper cannot triangulate counts as zero triangles. The helper is released once
  // counted.
  if (SUMeshHelperCreate(&mesh, face) != SU_ERROR_NONE) return 0;
  size_t n = 0;
  SUMeshHelperGetNumTriangles(mesh, &n);
  SUMeshHelperRelease(&mesh);
  return n;
}

// Returns the first edge with exactly two faces, or an invalid ref when none is left. The erase
// loops below call it again after each erase.
SUEdgeRef SharedEdge(SUEntitiesRef ents) {
  for (SUEdgeRef e : Edges(ents)) {
    size_t n = 0;
    SUEdgeGetNumFaces(e, &n);
    if (n == 2) return e;
  }
  return SU_INVALID;
}

TEST_F(Entities, FillSharesTheEdgeBetweenTwoFacesAndKeepsItsSoftFlag) {
  SUModelRef model = SU_INVALID;
  ASSERT_EQ(SUModelCreate(&model), SU_ERROR_NONE);
  SUEntitiesRef ents = SU_INVALID;
  SUModelGetEntities(model, &ents);
  // The fourth argument marks edges soft per triangle corner, and the shared diagonal must still
  // read soft once both faces share it.
  FillTriangles(ents, kSquare, {{0, 1, 2}, {0, 2, 3}}, {{false, true, false}, {true, false, false}});
  EXPECT_EQ(Faces(ents).size(), 2u);
  // There are five edges: the four sides plus the diagonal used by both triangles.
  EXPECT_EQ(Edges(ents).size(), 5u);
  SUEdgeRef shared = SharedEdge(ents);
  ASSERT_TRUE(SUIsValid(shared));
  bool soft = false;
  SUEdgeGetSoft(shared, &soft);
  EXPECT_TRUE(soft);
  SUVector3D n{};
  SUFaceGetNormal(Faces(ents)[0], &n);
  // The corners run counter-clockwise seen from +z, so the face normal points up.
  EXPECT_NEAR(n.z, 1.0, 1e-12);
  SUModelRelease(&model);
}

TEST_F(Entities, ErasingTheEdgeBetweenCoplanarFacesMergesThem) {
  // Two triangles, a fan of three, and a flipped second triangle all end as one face.
  struct Case {
    const char* name;
    std::vector<SUPoint3D> pts;
    std::vector<std::array<size_t, 3>> tris;
    size_t corners;
  };
  const Case cases[] = {
      {"quad", kSquare, {{0, 1, 2}, {0, 2, 3}}, 4},
      {"flipped", kSquare, {{0, 1, 2}, {0, 3, 2}}, 4},
      {"pentagon fan", {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SUModelRef model = SU_INVALID;
    SUEntitiesRef ents = FilledModel(model, c.pts, c.tris);
    // Each erase merges faces and changes the edge set, so the next shared edge is looked up
    // afresh.
    for (SUEdgeRef e = SharedEdge(ents); SUIsValid(e); e = SharedEdge(ents)) {
      SUEntityRef ent = SUEdgeToEntity(e);
      ASSERT_EQ(SUEntitiesErase(ents, 1, &ent), SU_ERROR_NONE);
      // The erased edge answers as gone rather than dangling.
      size_t n = 0;
      // Queries on the stale ref must fail with invalid input.
      EXPECT_EQ(SUEdgeGetNumFaces(e, &n), SU_ERROR_INVALID_INPUT);
    }
    auto faces = Faces(ents);
    ASSERT_EQ(faces.size(), 1u);
    size_t corners = 0, edges = 0;
    SUFaceGetNumVertices(faces[0], &corners);
    SUFaceGetNumEdges(faces[0], &edges);
    EXPECT_EQ(corners, c.corners);
    EXPECT_EQ(edges, c.corners);
    EXPECT_EQ(Edges(ents).size(), c.corners);
    // The merged face is still drawn with as many triangles as went in: 2 for the quads and 3 for
    // the pentagon.
    EXPECT_EQ(TrianglesOf(faces[0]), c.tris.size());
    SUModelRelease(&model);
  }
}

TEST_F(Entities, ErasingEdgesNeverLosesAFaceInOnePlane) {
  // Definition points are floats scaled to the definition: a quad flat in the host is
  // off its plane by parts in ten million. A frame round a hole ends as one face whose
  // outline bridges to the hole: that bridge cannot go.
  struct Case {
    const char* name;
    std::vector<SUPoint3D> pts;
    std::vector<std::array<size_t, 3>> tris;
    size_t faces;
  };
  const Case cases[] = {
      {"float-flat quad", {{0, 0, 0}, {100, 0, 1e-5}, {100, 100, 0}, {0, 100, 0}}, {{0, 1, 2}, {0, 2, 3}}, 1},
      {"frame round a hole",
       {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}},
       {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SUModelRef model = SU_INVALID;
    SUEntitiesRef ents = FilledModel(model, c.pts, c.tris);
    // Erase every edge between two faces until none is left to erase, as the exporter does.
    for (int round = 0; round < 20; ++round)
      for (SUEdgeRef e : Edges(ents)) {
        size_t n = 0;
        if (SUEdgeGetNumFaces(e, &n) != SU_ERROR_NONE || n != 2) continue;
        SUEntityRef ent = SUEdgeToEntity(e);
        SUEntitiesErase(ents, 1, &ent);
      }
    auto faces = Faces(ents);
    EXPECT_EQ(faces.size(), c.faces);
    size_t triangles = 0;
    for (SUFaceRef f : faces) triangles += TrianglesOf(f);
    // An unchanged triangle count shows that no part of the area was dropped when faces merged.
    EXPECT_EQ(triangles, c.tris.size()) << "the whole area is still covered";
    // What is left is written and read back.
    ASSERT_EQ(SUModelSaveToFile(model, Path("kept.skp").c_str()), SU_ERROR_NONE);
    SUModelRef back = SU_INVALID;
    ASSERT_EQ(SUModelCreateFromFile(&back, Path("kept.skp").c_str()), SU_ERROR_NONE);
    SUEntitiesRef backEnts = SU_INVALID;
    SUModelGetEntities(back, &backEnts);
    EXPECT_EQ(Faces(backEnts).size(), c.faces);
    SUModelRelease(&back);
    SUModelRelease(&model);
  }
}

TEST_F(Entities, ALoopThroughOneVertexTwiceIsRefused) {
  SUGeometryInputRef input = SU_INVALID;
  ASSERT_EQ(SUGeometryInputCreate(&input), SU_ERROR_NONE);
  for (const SUPoint3D& p : kSquare) SUGeometryInputAddVertex(input, &p);
  // Repeated vertices in three shapes: back-to-back, closing on the start, and apart.
  for (std::vector<size_t> corners : {std::vector<size_t>{0, 1, 1}, {0, 1, 2, 0}, {2, 0, 3, 1, 3}}) {
    SULoopInputRef loop = SU_INVALID;
    SULoopInputCreate(&loop);
    for (size_t v : corners) SULoopInputAddVertexIndex(loop, v);
    EXPECT_EQ(SUGeometryInputAddFace(input, &loop, nullptr), SU_ERROR_INVALID_INPUT);
    // A refused loop is not taken over, so the caller still has to release it.
    EXPECT_TRUE(SUIsValid(loop)) << "a refused loop stays the caller's";
    SULoopInputRelease(&loop);
  }
  SUGeometryInputRelease(&input);
}

TEST_F(Entities, ErasingAFoldEdgeErasesTheFacesBesideIt) {
  SUModelRef model = SU_INVALID;
  SUModelCreate(&model);
  SUEntitiesRef ents = SU_INVALID;
  SUModelGetEntities(model, &ents);
  // The fourth point is raised to z = 1, so the two triangles fold along the diagonal.
  FillTriangles(ents, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, {{0, 1, 2}, {0, 2, 3}});
  SUEntityRef e = SUEdgeToEntity(SharedEdge(ents));
  ASSERT_EQ(SUEntitiesErase(ents, 1, &e), SU_ERROR_NONE);
  EXPECT_EQ(Faces(ents).size(), 0u);
  EXPECT_EQ(Edges(ents).size(), 4u);
  EXPECT_EQ(Edges(ents, true).size(), 4u);
  SUModelRelease(&model);
}

TEST_F(Entities, CurveOfFourEdgesSharesItsCorners) {
  SUModelRef model = SU_INVALID;
  SUModelCreate(&model);
  SUEntitiesRef ents = SU_INVALID;
  SUModelGetEntities(model, &ents);
  std::vector<SUEdgeRef> edges(4, SUEdgeRef SU_INVALID);
  for (size_t i = 0; i < 4; ++i) ASSERT_EQ(SUEdgeCreate(&edges[i], &kSquare[i], &kSquare[(i + 1) % 4]), SU_ERROR_NONE);
  SUCurveRef curve = SU_INVALID;
  ASSERT_EQ(SUCurveCreateWithEdges(&curve, edges.data(), edges.size()), SU_ERROR_NONE);
  // An edge belongs to one curve only.
  SUCurveRef again = SU_INVALID;
  // Edge 0 already belongs to the first curve, so a second curve may not take it.
  EXPECT_EQ(SUCurveCreateWithEdges(&again, edges.data(), 1), SU_ERROR_INVALID_INPUT);
  ASSERT_EQ(SUEntitiesAddCurves(ents, 1, &curve), SU_ERROR_NONE);
  size_t curves = 0, n = 0;
  SUEntitiesGetNumCurves(ents, &curves);
  EXPECT_EQ(curves, 1u);
  SUCurveGetNumEdges(curve, &n);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Edges(ents, true).size(), 4u);
  SUVertexRef end = SU_INVALID, start = SU_INVALID;
  // Edge 0 ends and edge 1 starts at the same square corner (1, 0, 0), so both positions read x =
  // 1.
  SUEdgeGetEndVertex(edges[0], &end);
  SUEdgeGetStartVertex(edges[1], &start);
  SUPoint3D a{}, b{};
  SUVertexGetPosition(end, &a);
  SUVertexGetPosition(start, &b);
  EXPECT_EQ(a.x, 1.0);
  EXPECT_EQ(b.x, 1.0);
  SUPoint3D same{1, 1, 1};
  SUEdgeRef zero = SU_INVALID;
  // Both end points are equal, so the zero-length edge is refused.
  EXPECT_NE(SUEdgeCreate(&zero, &same, &same), SU_ERROR_NONE);
  SUModelRelease(&model);
}

TEST_F(Entities, BadInputIsRefusedWithItsResultCode) {
  SUModelRef model = SU_INVALID;
  SUModelCreate(&model);
  // Creating into a ref that is already valid is refused rather than replacing the model.
  EXPECT_EQ(SUModelCreate(&model), SU_ERROR_OVERWRITE_VALID);
  SUGeometryInputRef in = SU_INVALID;
  SUGeometryInputCreate(&in);
  SUPoint3D p{0, 0, 0}, nan{NAN, 0, 0};
  SUGeometryInputAddVertex(in, &p);
  // The NaN vertex is refused, so only vertex 0 exists and the loop's indices 1 and 2 are out of
  // range.
  EXPECT_EQ(SUGeometryInputAddVertex(in, &nan), SU_ERROR_INVALID_INPUT);
  SULoopInputRef loop = SU_INVALID;
  SULoopInputCreate(&loop);
  for (size_t v : {0, 1, 2}) SULoopInputAddVertexIndex(loop, v);
  size_t index = 0;
  EXPECT_EQ(SUGeometryInputAddFace(in, &loop, &index), SU_ERROR_OUT_OF_RANGE);
  EXPECT_TRUE(SUIsValid(loop));  // a refused loop stays the caller's
  // The three-corner loop has edges 0 to 2, so index 3 is out of range.
  EXPECT_EQ(SULoopInputEdgeSetSoft(loop, 3, true), SU_ERROR_OUT_OF_RANGE);
  SULoopInputRelease(&loop);
  SUMaterialInput mi{};
  // No face was added, so face 0 does not exist.
  EXPECT_EQ(SUGeometryInputFaceSetFrontMaterial(in, 0, &mi), SU_ERROR_OUT_OF_RANGE);
  SUGeometryInputRelease(&in);
  SUMaterialRef mat = SU_INVALID;
  SUMaterialCreate(&mat);
  // Opacity must lie between 0 and 1.
  EXPECT_EQ(SUMaterialSetOpacity(mat, 1.5), SU_ERROR_OUT_OF_RANGE);
  EXPECT_EQ(SUMaterialSetOpacity(mat, 0.75), SU_ERROR_NONE);
  SUEntitiesRef ents = SU_INVALID;
  // The entities ref was never filled, so it is rejected as invalid input.
  EXPECT_EQ(SUEntitiesGetNumFaces(ents, &index), SU_ERROR_INVALID_INPUT);
  SUCameraRef camera = SU_INVALID;
  SUModelGetCamera(model, &camera);
  EXPECT_EQ(SUCameraSetPerspectiveFrustumFOV(camera, 0.0), SU_ERROR_OUT_OF_RANGE);
  SUOptionsManagerRef om = SU_INVALID;
  SUModelGetOptionsManager(model, &om);
  SUOptionsProviderRef op = SU_INVALID;
  EXPECT_EQ(SUOptionsManagerGetOptionsProviderByName(om, "NoSuchOptions", &op), SU_ERROR_INVALID_INPUT);
  SUModelRelease(&model);
}

}  // namespace
