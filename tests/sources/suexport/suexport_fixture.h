// Scenes for the SketchUp export tests and the model they write, read back through
// the model API.
#pragma once
#include <SketchUpAPI/sketchup.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../frame/class_test_support.h"
#include "dummy.h"
#include "ifnpub.h"
#include "impexp.h"
#include "mouseman.h"
#include "mtl.h"
#include "splshape.h"
#include "triobj.h"
#include "units.h"

namespace sutest {

// Looks up the static interface named "KSuExportInterface", moves args into the params, invokes
// function id and returns what it wrote into result.
inline FPValue CallSu(FunctionID id, std::vector<FPValue> args = {}) {
  FPValue result;
  FPParams params(std::move(args));
  FindStaticInterfaceByName(L"KSuExportInterface")->Invoke(id, 0, result, &params);
  return result;
}

// A mesh object from corner lists; edge visibility, smoothing groups and material ids per face.
struct Tri {
  int a, b, c;
  // vis[k] is passed as the k-th flag of setEdgeVisFlags, for the edges a-b, b-c and c-a in that
  // order.
  bool vis[3] = {true, true, true};
  // sm is a smoothing-group bitmask, and matId is narrowed to MtlID.
  DWORD sm = 0;
  int matId = 0;
};
// Sizes the mesh to the lists and copies them as given; the corner indices are not checked against
// pts.
inline TriObject* MakeMesh(const std::vector<Point3>& pts, const std::vector<Tri>& tris) {
  TriObject* obj = CreateNewTriObject();
  Mesh& m = obj->GetMesh();
  m.setNumVerts(static_cast<int>(pts.size()));
  m.setNumFaces(static_cast<int>(tris.size()));
  for (size_t i = 0; i < pts.size(); ++i) m.verts[i] = pts[i];
  for (size_t f = 0; f < tris.size(); ++f) {
    m.faces[f].setVerts(tris[f].a, tris[f].b, tris[f].c);
    m.faces[f].setEdgeVisFlags(tris[f].vis[0], tris[f].vis[1], tris[f].vis[2]);
    m.faces[f].setSmGroup(tris[f].sm);
    m.faces[f].setMatID(static_cast<MtlID>(tris[f].matId));
  }
  return obj;
}

// A unit-ish box as 12 triangles, the quads' diagonals invisible.
inline TriObject* MakeBox(float sx, float sy, float sz) {
  std::vector<Point3> p;
  // Bits 0, 1 and 2 of i choose sx, sy and sz for x, y and z. For example, i = 5 gives (sx, 0,
  // sz).
  for (int i = 0; i < 8; ++i) p.emplace_back(i & 1 ? sx : 0.0f, i & 2 ? sy : 0.0f, i & 4 ? sz : 0.0f);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Tri> tris;
  for (int q = 0; q < 6; ++q) {
    // Each side gets its own smoothing bit 1 << q, so no two sides share a group.
    DWORD sm = 1u << q;
    // The diagonal from corner 0 to corner 2 is the third edge of the first triangle and the first
    // edge of the second, and it is hidden in both.
    tris.push_back({quads[q][0], quads[q][1], quads[q][2], {true, true, false}, sm});
    tris.push_back({quads[q][0], quads[q][2], quads[q][3], {false, true, true}, sm});
  }
  return MakeMesh(p, tris);
}

// Corner knots with line segments, each with both handles on the knot itself. The Bezier points
// are computed after the closed flag is set.
inline SplineShape* MakeSpline(const std::vector<Point3>& knots, bool closed) {
  auto* s = new SplineShape();
  Spline3D* sp = s->shape.NewSpline();
  for (const Point3& k : knots) sp->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, k, k, k));
  sp->SetClosed(closed ? 1 : 0);
  sp->ComputeBezPoints();
  return s;
}

// A group as the listener makes one: a dummy head boxing its members, at their centre.
inline INode* MakeGroup(const std::vector<INode*>& members, const wchar_t* name) {
  // The dummy box is always ±50, and the head is always placed at (20, 0, 0), whatever the members
  // are.
  auto* dummy = new DummyObject();
  Box3 box;
  box += Point3(-50, -50, -50);
  box += Point3(50, 50, 50);
  dummy->SetBox(box);
  INode* head = CreateObjectNode(dummy, name);
  Matrix3 tm;
  tm.SetTrans(Point3(20, 0, 0));
  head->SetNodeTM(0, tm);
  head->SetGroupHead(TRUE);
  // Each member is parented under the head and flagged as a group member.
  for (INode* m : members) {
    head->AttachChild(m);
    m->SetGroupMember(TRUE);
  }
  return head;
}

// Each test gets a fresh scene, the default options, inches and a folder of its own.
class SuExportTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so concurrent runs and different tests
  // do not share files. SUInitialize comes last, after the scene is reset.
  void SetUp() override {
    HostResetScene();
    SetSystemUnitInfo(UNITS_INCHES, 1.0f);
    GetHostInterface()->cancelAtPercent = -1;
    dir_ = std::filesystem::temp_directory_path() /
           ("suexport_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    SUInitialize();
  }
  void TearDown() override {
    // The model is released before SUTerminate, since its ref must not outlive the API session.
    if (SUIsValid(model)) SUModelRelease(&model);
    SUTerminate();
    // These fixed calls put the exporter's interface settings back to the values each test starts
    // from, so a setting changed by one test does not reach the next.
    for (FunctionID setter : {1, 3, 9}) CallSu(setter, {FPValue::Int(0)});
    CallSu(5, {FPValue::Int(512)});
    CallSu(7, {FPValue::Int(1)});
    GetHostInterface()->cancelAtPercent = -1;
    SetSystemUnitInfo(UNITS_INCHES, 1.0f);
    HostResetScene();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Exports the scene (or the selection) and loads what was written into model.
  int Export(DWORD options = 0, const std::string& name = "out.skp") {
    // The exporter is made through class descriptor 3, run with prompts suppressed and the given
    // options, and deleted at once.
    auto* exporter = static_cast<SceneExport*>(LibClassDesc(3)->Create(FALSE));
    std::wstring path = std::filesystem::path(Path(name)).wstring();
    int r = exporter->DoExport(path.c_str(), GetHostExpInterface(), GetCOREInterface(), TRUE, options);
    exporter->DeleteThis();
    // Any earlier model is released first. If no file was written, model stays invalid and only
    // the return value of DoExport tells what happened.
    if (SUIsValid(model)) SUModelRelease(&model);
    if (std::filesystem::exists(Path(name))) {
      EXPECT_EQ(SUModelCreateFromFile(&model, Path(name).c_str()), SU_ERROR_NONE);
    }
    return r;
  }

  SUEntitiesRef Root() {
    SUEntitiesRef e = SU_INVALID;
    SUModelGetEntities(model, &e);
    return e;
  }
  // Each collection helper asks for the count first and skips the fetch when it is zero.
  std::vector<SUComponentDefinitionRef> Definitions() {
    size_t n = 0;
    SUModelGetNumComponentDefinitions(model, &n);
    std::vector<SUComponentDefinitionRef> out(n);
    if (n) SUModelGetComponentDefinitions(model, n, out.data(), &n);
    return out;
  }
  static std::vector<SUComponentInstanceRef> Instances(SUEntitiesRef e) {
    size_t n = 0;
    SUEntitiesGetNumInstances(e, &n);
    std::vector<SUComponentInstanceRef> out(n);
    if (n) SUEntitiesGetInstances(e, n, out.data(), &n);
    return out;
  }
  static std::vector<SUGroupRef> Groups(SUEntitiesRef e) {
    size_t n = 0;
    SUEntitiesGetNumGroups(e, &n);
    std::vector<SUGroupRef> out(n);
    if (n) SUEntitiesGetGroups(e, n, out.data(), &n);
    return out;
  }
  static SUEntitiesRef EntitiesOf(SUComponentDefinitionRef d) {
    SUEntitiesRef e = SU_INVALID;
    SUComponentDefinitionGetEntities(d, &e);
    return e;
  }
  static std::vector<SUFaceRef> Faces(SUEntitiesRef e) {
    size_t n = 0;
    SUEntitiesGetNumFaces(e, &n);
    std::vector<SUFaceRef> out(n);
    if (n) SUEntitiesGetFaces(e, n, out.data(), &n);
    return out;
  }
  static std::vector<SUEdgeRef> Edges(SUEntitiesRef e) {
    size_t n = 0;
    // false counts all edges, including those bounding faces, not only standalone ones.
    SUEntitiesGetNumEdges(e, false, &n);
    std::vector<SUEdgeRef> out(n);
    if (n) SUEntitiesGetEdges(e, false, n, out.data(), &n);
    return out;
  }
  static SUTransformation TransformOf(SUComponentInstanceRef i) {
    SUTransformation t{};
    SUComponentInstanceGetTransform(i, &t);
    return t;
  }
  // A definition point through an instance transform, in inches.
  static Point3 Apply(const SUTransformation& t, const SUPoint3D& p) {
    const double* v = t.values;
    return Point3(static_cast<float>(p.x * v[0] + p.y * v[4] + p.z * v[8] + v[12]),
                  static_cast<float>(p.x * v[1] + p.y * v[5] + p.z * v[9] + v[13]),
                  static_cast<float>(p.x * v[2] + p.y * v[6] + p.z * v[10] + v[14]));
  }
  // Only edge endpoints are measured, so a face's corners count through its edges. The lo and hi
  // values start at ±1e300 so that the first point sets both.
  static double Diagonal(SUEntitiesRef e) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (SUEdgeRef edge : Edges(e)) {
      for (int end = 0; end < 2; ++end) {
        SUVertexRef v = SU_INVALID;
        end ? SUEdgeGetEndVertex(edge, &v) : SUEdgeGetStartVertex(edge, &v);
        SUPoint3D p{};
        SUVertexGetPosition(v, &p);
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], c[k]);
          hi[k] = std::max(hi[k], c[k]);
        }
      }
    }
    return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
  }


  // Holds the last exported file as loaded by Export, and is released by Export and TearDown.
  SUModelRef model = SU_INVALID;
  std::filesystem::path dir_;
};

}  // namespace sutest
