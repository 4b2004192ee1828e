// bvn.mesh2str, bvn.str2mesh, bvn.spl2str and bvn.str2spl called as the script engine calls them.
#include <gtest/gtest.h>

#include "support/plugin_classes.h"

#include <malloc.h>

#include <cmath>
#include <vector>

#include "../mesh_text/mesh_text_fixtures.h"
#include "frame/module.h"
#include "hostprims.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "plugapi.h"
#include "splshape.h"
#include "triobj.h"
#include "units.h"

namespace {


// This is the same lookup-and-apply helper the shape primitive tests use; an unregistered name
// throws.
Value* Call(const wchar_t* name, std::vector<Value*> args) {
  Primitive* p = Primitive::find(L"bvn", name);
  if (!p) throw std::runtime_error("primitive not registered");
  return p->apply(args.data(), static_cast<int>(args.size()));
}

// Non-strings become a placeholder, so a wrong result type shows up as a failed comparison rather
// than a crash in to_string.
std::wstring Text(Value* v) { return is_string(v) ? std::wstring(v->to_string()) : L"<not a string>"; }

class TextPrimitives : public ::testing::Test {
 protected:
  // Tests change the system units, so inches at a scale of 1 are restored after each one, along
  // with an empty scene.
  void TearDown() override {
    HostResetScene();
    SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  }
  static Value* MeshNode(const Mesh& m) {
    TriObject* tri = CreateNewTriObject();
    tri->mesh = m;
    return MAXNode::intern(CreateObjectNode(tri));
  }
  static Value* ShapeNode(const BezierShape& s) {
    auto* obj = new SplineShape();
    obj->shape = s;
    return MAXNode::intern(CreateObjectNode(obj));
  }
};

// Each primitive wants one positional argument. For str2mesh the tm keyword pair and its marker
// are left out of the count (5 values, got 2), while for spl2str with keyword x all 4 values are
// counted.
TEST_F(TextPrimitives, ArgumentCounts) {
  Value* node = MeshNode(fixtures::Triangle());
  Value* text = new String(L"#()");
  struct Row {
    const wchar_t* primitive;
    std::vector<Value*> args;
    const wchar_t* fn;
    int got;
  };
  const std::vector<Row> rows = {
      {L"mesh2str", {}, L"bvn.mesh2str", 0},
      {L"mesh2str", {node, node}, L"bvn.mesh2str", 2},
      {L"str2mesh", {text, text, &keyarg_marker_value, Name::intern(L"tm"), text}, L"bvn.str2mesh", 2},
      {L"spl2str", {node, node}, L"bvn.spl2str", 2},
      {L"spl2str", {node, &keyarg_marker_value, Name::intern(L"x"), node}, L"bvn.spl2str", 4},
      {L"str2spl", {}, L"bvn.str2spl", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.primitive)));
    try {
      Call(r.primitive, r.args);
      ADD_FAILURE() << "no error";
    } catch (const ArgCountError& e) {
      EXPECT_EQ(e.function_name(), r.fn);
      EXPECT_EQ(e.wanted(), 1);
      EXPECT_EQ(e.got(), r.got);
    }
  }
  EXPECT_THROW(Call(L"mesh2str", {text}), ConversionError);
  EXPECT_THROW(Call(L"str2mesh", {node}), ConversionError);
}

// The single vertex sits at x = 1 in centimetres and is written as 10, that is in millimetres.
// Read back under metres it becomes 0.01.
TEST_F(TextPrimitives, UnitsTravelAsMillimetres) {
  Mesh one;
  one.setNumVerts(1);
  one.verts[0] = Point3(1.0f, 0.0f, 0.0f);
  SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
  const std::wstring text = Text(Call(L"mesh2str", {MeshNode(one)}));
  EXPECT_EQ(text, L"#(#([10.000000,0.000000,0.000000]),#(),#(),#(),#(),#(#(false,#(),#()),#(false,#(),#())))");

  SetSystemUnitInfo(UNITS_METERS, 1.0f);
  INode* node = Call(L"str2mesh", {new String(text)})->to_node();
  ObjectState os = node->EvalWorldState(0);
  ASSERT_TRUE(os.obj->IsSubClassOf(triObjectClassID));
  EXPECT_NEAR(static_cast<TriObject*>(os.obj)->mesh.verts[0].x, 0.01f, 1e-7f);
}

TEST_F(TextPrimitives, MapKeywordAndWriteTransform) {
  SetSystemUnitInfo(UNITS_MILLIMETERS, 1.0f);
  Value* value = MeshNode(fixtures::Triangle());
  INode* node = value->to_node();
  Matrix3 ntm = RotateZMatrix(static_cast<float>(M_PI / 2));
  ntm.SetTrans(Point3(100.0f, 0.0f, 0.0f));
  node->SetNodeTM(0, ntm);
  node->SetObjOffsetPos(Point3(1.0f, 0.0f, 0.0f));

  const std::wstring withMaps = Text(Call(L"mesh2str", {value}));
  const std::wstring noMaps = Text(Call(L"mesh2str", {value, &keyarg_marker_value, Name::intern(L"map"), &false_value}));
  // The node's rotation applies, its position does not, the offset position is added unrotated.
  const std::wstring verts = L"#(#([1.000000,0.000000,0.000000],[1.000000,1.000000,0.000000],";
  EXPECT_EQ(withMaps.substr(0, verts.size()), verts) << withMaps;
  // With maps on, the map entries start with true. With map:false both map entries are written as
  // false with empty lists.
  EXPECT_NE(withMaps.find(L"#(true,"), std::wstring::npos);
  EXPECT_NE(noMaps.find(L",#(#(false,#(),#()),#(false,#(),#())))"), std::wstring::npos) << noMaps;
}

// A poly mesh node is written through a triangle copy: the text is the triangle mesh's,
// and the copy is freed. A hundred writes of the poly node grow the heap no more than a
// hundred of the triangle node (which needs no copy); a kept copy of this box holds
// about a hundred kilobytes.
TEST_F(TextPrimitives, APolyMeshIsWrittenThroughATriangleCopyThatIsFreed) {
  PolyObject* poly = MakeBoxObject(2, 4, 1, 10, 10, 10);
  TriObject* tri = CreateNewTriObject();
  // The triangle node holds OutToTri's copy of the same box, so both texts must match exactly.
  poly->mm.OutToTri(tri->mesh);
  Value* polyNode = MAXNode::intern(CreateObjectNode(poly));
  Value* triNode = MAXNode::intern(CreateObjectNode(tri));
  EXPECT_EQ(Text(Call(L"mesh2str", {polyNode})), Text(Call(L"mesh2str", {triNode})));
  // Heap use is measured with mallinfo2 around 100 writes, and shrinkage counts as 0. At about 100
  // KB per kept copy, 100 kept copies would be near 10 MB, far above the 1 MiB margin.
  auto growth = [](Value* node) {
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) Call(L"mesh2str", {node});
    const size_t after = mallinfo2().uordblks;
    return after > before ? after - before : 0;
  };
  const size_t triGrowth = growth(triNode), polyGrowth = growth(polyNode);
  EXPECT_LT(polyGrowth, triGrowth + (1u << 20)) << "poly " << polyGrowth << " bytes, triangles " << triGrowth;
}

// Every "[x,y,z]" of a text, in order, as points.
std::vector<Point3> BracketedPoints(const std::wstring& text) {
  std::vector<Point3> points;
  // Each number is read with wcstof. end then points at the comma, and end + 1 steps past it, so
  // well-formed "[x,y,z]" groups are expected.
  for (size_t open = text.find(L'['); open != std::wstring::npos; open = text.find(L'[', open + 1)) {
    const wchar_t* at = text.c_str() + open + 1;
    wchar_t* end = nullptr;
    Point3 p;
    p.x = std::wcstof(at, &end);
    p.y = std::wcstof(end + 1, &end);
    p.z = std::wcstof(end + 1, &end);
    points.push_back(p);
  }
  return points;
}

// Both writers place what they write by the node's rotation and scale and by its object
// offset: offset scale first, then offset rotation, then the node's rotation and scale, the
// offset position added unrotated and the node's position left out. Bezier handles are
// points and move with them. Here that maps (x, y, z) to (1 - 4x, -6y, 2z).
TEST_F(TextPrimitives, WritersApplyTheObjectOffsetRotationAndScale) {
  SetSystemUnitInfo(UNITS_MILLIMETERS, 1.0f);
  const float quarter = static_cast<float>(M_PI / 2);
  auto place = [&](INode* node) {
    Matrix3 ntm = ScaleMatrix(Point3(2.0f, 2.0f, 2.0f)) * RotateZMatrix(quarter);
    ntm.SetTrans(Point3(100.0f, 0.0f, 0.0f));
    node->SetNodeTM(0, ntm);
    node->SetObjOffsetPos(Point3(1.0f, 0.0f, 0.0f));
    node->SetObjOffsetRot(Quat(RotateZMatrix(quarter)));
    node->SetObjOffsetScale(Point3(2.0f, 3.0f, 1.0f));
  };
  // For example, (1, 0, 0) becomes (2, 0, 0) after the offset scale (2, 3, 1). The two quarter
  // turns make it (-2, 0, 0) and the node scale of 2 makes it (-4, 0, 0). Adding the offset
  // position (1, 0, 0) gives (-3, 0, 0), which is 1 - 4x.
  auto expected = [](const Point3& p) { return Point3(1.0f - 4.0f * p.x, -6.0f * p.y, 2.0f * p.z); };

  Mesh mesh;
  mesh.setNumVerts(3);
  mesh.setNumFaces(1);
  mesh.verts[0] = Point3(1, 0, 0);
  mesh.verts[1] = Point3(0, 1, 0);
  mesh.verts[2] = Point3(0, 0, 1);
  mesh.faces[0].setVerts(0, 1, 2);
  Value* meshNode = MeshNode(mesh);
  place(meshNode->to_node());

  BezierShape shape;
  Spline3D* spline = shape.NewSpline();
  spline->AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, Point3(1, 0, 0), Point3(1, 1, 0), Point3(1, 0, 1)));
  spline->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, Point3(0, 1, 0), Point3(0, 1, 0), Point3(0, 1, 0)));
  shape.UpdateSels();
  Value* shapeNode = ShapeNode(shape);
  place(shapeNode->to_node());

  struct Row {
    const char* what;
    std::wstring text;
    std::vector<Point3> source;  // in the order the text lists them
  };
  const Row rows[] = {
      {"mesh vertices",
       Text(Call(L"mesh2str", {meshNode, &keyarg_marker_value, Name::intern(L"map"), &false_value})),
       {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}},
      {"knot, in-handle, out-handle, corner knot", Text(Call(L"spl2str", {shapeNode})),
       {Point3(1, 0, 0), Point3(1, 1, 0), Point3(1, 0, 1), Point3(0, 1, 0)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<Point3> written = BracketedPoints(r.text);
    // The text may hold more bracketed points than are listed, so only the first r.source.size()
    // are compared.
    ASSERT_GE(written.size(), r.source.size()) << testing::PrintToString(r.text);
    for (size_t i = 0; i < r.source.size(); ++i) {
      const Point3 want = expected(r.source[i]);
      // Rotations by a quarter turn leave small float errors, hence the 1e-4 distance tolerance
      // instead of exact equality.
      EXPECT_NEAR(Length(written[i] - want), 0.0f, 1e-4f)
          << i << ": (" << written[i].x << ", " << written[i].y << ", " << written[i].z << ") for (" << want.x << ", "
          << want.y << ", " << want.z << ")";
    }
  }
}

TEST_F(TextPrimitives, ReadersMakeNodesAtTheGivenTransform) {
  SetSystemUnitInfo(UNITS_MILLIMETERS, 1.0f);
  const Matrix3 tm = TransMatrix(Point3(5.0f, 6.0f, 7.0f));
  // A translation-only tm is used because the writers leave the node's position out, so the
  // rewritten text must equal the original.
  const std::wstring meshText = Text(Call(L"mesh2str", {MeshNode(fixtures::Box(10.0f))}));
  INode* mesh = Call(L"str2mesh", {new String(meshText), &keyarg_marker_value, Name::intern(L"tm"),
                                   new Matrix3Value(tm)})
                    ->to_node();
  EXPECT_EQ(mesh->GetNodeTM(0).GetTrans(), Point3(5.0f, 6.0f, 7.0f));
  EXPECT_EQ(Text(Call(L"mesh2str", {MAXNode::intern(mesh)})), meshText);

  const std::wstring shapeText = Text(Call(L"spl2str", {ShapeNode(fixtures::MixedShape())}));
  // MixedShape's step count, 6, comes first in the text, so the reader has to restore steps as
  // well as knots.
  EXPECT_EQ(shapeText.substr(0, 4), L"#(6,") << "headed by the step count";
  INode* shape = Call(L"str2spl", {new String(shapeText), &keyarg_marker_value, Name::intern(L"tm"),
                                   new Matrix3Value(tm)})
                     ->to_node();
  EXPECT_EQ(shape->GetNodeTM(0).GetTrans(), Point3(5.0f, 6.0f, 7.0f));
  EXPECT_EQ(Text(Call(L"spl2str", {MAXNode::intern(shape)})), shapeText);
}

TEST_F(TextPrimitives, WritersAnswerUndefinedForOtherObjects) {
  // A shape given to mesh2str, or a mesh given to spl2str, gives undefined rather than an error.
  EXPECT_TRUE(is_undefined(Call(L"mesh2str", {ShapeNode(fixtures::MixedShape())})));
  EXPECT_TRUE(is_undefined(Call(L"spl2str", {MeshNode(fixtures::Triangle())})));
}

TEST_F(TextPrimitives, RejectedTextCreatesNothing) {
  const size_t before = HostSceneNodes().size();
  struct Row {
    const wchar_t* primitive;
    const wchar_t* text;
    const wchar_t* words;
  };
  const Row rows[] = {
      {L"str2mesh", L"#(#([0,0,0]),#([1,1,2]),#(),#(0),#(0),#())", L"bvn.str2mesh: faces item 1: index 2 outside"},
      {L"str2mesh", L"#(#(),#())", L"has 2 lists"},
      {L"str2spl", L"#(6,#(false,#(#(#bezier,[0,0,0]))))", L"bvn.str2spl: spline 1 knot 1: a Bezier knot needs"},
      {L"str2spl", L"#(six)", L"invalid stoi argument"},
      // The quoted text comes back as the script wrote it, whatever its characters.
      {L"str2mesh", L"#(#([0,0,0],[1,1,\u9ad8]),#(),#(),#(),#(),#())", L"vertices item 2: invalid stof argument in \"\u9ad8\""},
      {L"str2spl", L"#(\u516d)", L"in \"\u516d\""},
  };
  // Each bad text must throw a RuntimeError containing the listed words. The scene's node count is
  // checked after every row, so a reader that creates a node before it fails is caught.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.text)));
    try {
      Call(r.primitive, {new String(r.text)});
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_NE(e.message().find(r.words), std::wstring::npos) << testing::PrintToString(e.message());
    }
    EXPECT_EQ(HostSceneNodes().size(), before);
  }
}

}  // namespace
