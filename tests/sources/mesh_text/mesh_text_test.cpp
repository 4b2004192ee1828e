// The mesh and spline text forms: helpers, exact texts, round trips and rejected texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engines/mesh_text.h"
#include "mesh_text_fixtures.h"

namespace {

using namespace bvn;

// Copies the views from SplitArray into owned strings, so the tests can compare them with vectors
// of std::string.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view v : SplitArray(text)) out.emplace_back(v);
  return out;
}

// The rows pin SplitArray's rules. Only text that starts with "#(" and ends with its closing ")"
// yields items, so "#(a)x", "(a)" and "#(" give nothing. Commas split only at the outer level, so
// nested #( ), [ ] and { } groups stay whole. Empty items are dropped and surrounding spaces are
// kept.
TEST(MeshText, SplitArray) {
  struct Row {
    const char* text;
    std::vector<std::string> items;
  };
  const Row rows[] = {
      {"#(a,#(b,c),[1,2])", {"a", "#(b,c)", "[1,2]"}},
      {"#()", {}},
      {"(a)", {}},
      {"#(", {}},
      {"", {}},
      {"#(a,,b)", {"a", "b"}},
      {"#( a ,{x,y},b)", {" a ", "{x,y}", "b"}},
      {"#(#(#(1)),[2,[3]])", {"#(#(1))", "[2,[3]]"}},
      {"#(a)x", {}},
      {"#(a,(b)", {"a", "(b"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Split(r.text), r.items);
  }
  // ToArrayString joins items with commas inside "#(" and ")", so no items give "#()".
  EXPECT_EQ(ToArrayString({}), "#()");
  EXPECT_EQ(ToArrayString({"1", "#(2)"}), "#(1,#(2))");
}

// Points print as three six-decimal numbers in brackets, with no exponent even for 1e7. Knot names
// match in any letter case. An unknown name, an empty one or one without "#" reads as 1, the
// corner code, and an unknown code writes as "#corner".
TEST(MeshText, ItemForms) {
  EXPECT_EQ(Point3ToString(Point3(12.5f, -0.25f, 0.0f)), "[12.500000,-0.250000,0.000000]");
  EXPECT_EQ(Point3ToString(Point3(1.0e7f, 0.0f, -3.0f)), "[10000000.000000,0.000000,-3.000000]");
  EXPECT_EQ(FaceToString(1, -2, 30), "[1,-2,30]");
  struct Row {
    const char* name;
    int code;
  };
  const Row names[] = {{"#smooth", 0},       {"#corner", 1},   {"#bezier", 2},
                       {"#bezierCorner", 3}, {"#BezierCorner", 3}, {"#BEZIER", 2},
                       {"#foo", 1},          {"", 1},          {"smooth", 1}};
  for (const Row& r : names) EXPECT_EQ(KnotTypeFromName(r.name), r.code) << r.name;
  EXPECT_STREQ(KnotTypeName(0), "#smooth");
  EXPECT_STREQ(KnotTypeName(1), "#corner");
  EXPECT_STREQ(KnotTypeName(2), "#bezier");
  EXPECT_STREQ(KnotTypeName(3), "#bezierCorner");
  EXPECT_STREQ(KnotTypeName(7), "#corner");
}

// The text is six lists: vertices, faces with 1-based vertex indices, invisible edges as #(face,
// #(edges)) pairs (here face 1, edge 1), smoothing masks, material IDs, and one #(support, texture
// vertices, texture faces) entry per channel. Channel 0 is off, so it writes as false with empty
// lists.
TEST(MeshText, TriangleTextAsDocumented) {
  Mesh tri = fixtures::Triangle();
  tri.Transform(ScaleMatrix(Point3(1000.0f, 1000.0f, 1000.0f)));
  const std::string expected =
      "#(#([0.000000,0.000000,0.000000],[1000.000000,0.000000,0.000000],[0.000000,1000.000000,0.000000]),"
      "#([1,2,3]),#(#(1,#(1))),#(1),#(0),#(#(false,#(),#()),#(true,#([0.000000,0.000000,0.000000],"
      "[1.000000,0.000000,0.000000],[0.000000,1.000000,0.000000]),#([1,2,3]))))";
  // A scene in millimetres.
  EXPECT_EQ(WriteMeshText(tri, Matrix3(), 1.0f, true), expected);
  // map:false writes every channel empty.
  const std::string noMaps = WriteMeshText(tri, Matrix3(), 1.0f, false);
  // Both channels still appear, each unsupported with empty lists, so the channel count survives
  // without texture data.
  EXPECT_NE(noMaps.find("#(#(false,#(),#()),#(false,#(),#())))"), std::string::npos) << noMaps;
}

TEST(MeshText, WriterDetails) {
  Mesh m = fixtures::Triangle();
  m.faces[0].setEdgeVisFlags(1, 1, 1);
  m.faces[0].setSmGroup(1u | (1u << 31));
  m.faces[0].setMatID(7);
  const std::string text = WriteMeshText(m, Matrix3(), 1.0f, false);
  const auto lists = Split(text);
  ASSERT_EQ(lists.size(), 6u);
  EXPECT_EQ(lists[2], "#()") << "no invisible edges";
  // 1 | (1u << 31) is 2147483649, and the mask is written as that unsigned decimal.
  EXPECT_EQ(lists[3], "#(2147483649)");
  EXPECT_EQ(lists[4], "#(7)");
  // The transform applies before the millimetre scale.
  const std::string moved = WriteMeshText(m, TransMatrix(Point3(1.0f, 2.0f, 3.0f)), 0.1f, false);
  // Vertex 1 at (1,0,0) moves to (2,2,3) and is then divided by the factor 0.1, giving (20,20,30).
  EXPECT_EQ(Split(Split(moved)[0])[1], "[20.000000,20.000000,30.000000]");
}

// The shape text starts with the heading integer passed in (6), then holds one #(closed flag,
// #(knots)) item per spline. Corner and smooth knots write only type and position. Bezier and
// Bezier-corner knots add in and out handles as absolute points, e.g. [8,-1,0] and [12,1,0] for
// the knot at [10,0,0].
TEST(MeshText, ShapeText) {
  BezierShape shape = fixtures::MixedShape();
  const std::string text = WriteShapeText(shape, 6, Matrix3(), 1.0f);
  const auto items = Split(text);
  ASSERT_EQ(items.size(), 1u + shape.SplineCount());
  EXPECT_EQ(items[0], "6");
  const auto open = Split(items[1]);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0], "false");
  const auto knots = Split(open[1]);
  ASSERT_EQ(knots.size(), 4u);
  EXPECT_EQ(knots[0], "#(#corner,[0.000000,0.000000,0.000000])");
  EXPECT_EQ(knots[1], "#(#bezier,[10.000000,0.000000,0.000000],[8.000000,-1.000000,0.000000],"
                      "[12.000000,1.000000,0.000000])");
  EXPECT_EQ(Split(knots[2]).size(), 4u) << "bezier corner: four items";
  EXPECT_EQ(Split(knots[3]).size(), 2u) << "smooth: two items";
  // The second spline is the closed triangle.
  EXPECT_EQ(Split(items[2])[0], "true");
}

// Vertices get an absolute 1e-6 plus a relative 1e-6 tolerance, since large coordinates pass
// through the factor on both write and read. Texture vertices get a plain 1e-6.
void ExpectSameMesh(const Mesh& a, const Mesh& b) {
  ASSERT_EQ(a.numVerts, b.numVerts);
  ASSERT_EQ(a.numFaces, b.numFaces);
  for (int i = 0; i < a.numVerts; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.verts[i][c], b.verts[i][c], 1e-6f + std::abs(a.verts[i][c]) * 1e-6f);
  for (int f = 0; f < a.numFaces; ++f) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(a.faces[f].v[k], b.faces[f].v[k]);
      EXPECT_EQ(a.faces[f].getEdgeVis(k), b.faces[f].getEdgeVis(k)) << "face " << f << " edge " << k;
    }
    EXPECT_EQ(a.faces[f].smGroup, b.faces[f].smGroup);
    EXPECT_EQ(a.faces[f].getMatID(), b.faces[f].getMatID());
  }
  ASSERT_EQ(a.getNumMaps(), b.getNumMaps());
  for (int mp = 0; mp < a.getNumMaps(); ++mp) {
    ASSERT_EQ(a.mapSupport(mp), b.mapSupport(mp)) << mp;
    // An unsupported channel carries no texture data, so only its support flag must match.
    if (!a.mapSupport(mp)) continue;
    const MeshMap& ma = a.Map(mp);
    const MeshMap& mb = b.Map(mp);
    ASSERT_EQ(ma.vnum, mb.vnum);
    ASSERT_EQ(ma.fnum, mb.fnum);
    for (int i = 0; i < ma.vnum; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(ma.tv[i][c], mb.tv[i][c], 1e-6f);
    for (int j = 0; j < ma.fnum; ++j)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(ma.tf[j].t[k], mb.tf[j].t[k]);
  }
}

// Handles are compared only for Bezier and Bezier-corner knots, because the text drops them for
// corner and smooth knots.
void ExpectSameShape(BezierShape& a, BezierShape& b) {
  ASSERT_EQ(a.SplineCount(), b.SplineCount());
  for (int i = 0; i < a.SplineCount(); ++i) {
    const Spline3D& sa = *a.GetSpline(i);
    const Spline3D& sb = *b.GetSpline(i);
    ASSERT_EQ(sa.KnotCount(), sb.KnotCount());
    EXPECT_EQ(sa.Closed(), sb.Closed());
    for (int k = 0; k < sa.KnotCount(); ++k) {
      const int type = sa.GetKnotType(k);
      EXPECT_EQ(type, sb.GetKnotType(k));
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(sa.GetKnotPoint(k)[c], sb.GetKnotPoint(k)[c], 1e-5f);
        if (type == KTYPE_BEZIER || type == KTYPE_BEZIER_CORNER) {
          EXPECT_NEAR(sa.GetInVec(k)[c], sb.GetInVec(k)[c], 1e-5f);
          EXPECT_NEAR(sa.GetOutVec(k)[c], sb.GetOutVec(k)[c], 1e-5f);
        }
      }
    }
  }
}

// Each mesh is written, read back with the same factor and written again, and the second text must
// equal the first. The factors 0.001, 1/25.4 and 0.1 exercise the scaling, and the empty mesh
// covers zero counts.
TEST(MeshText, RoundTrips) {
  struct MeshRow {
    const char* name;
    std::function<Mesh()> make;
    float mm;
  };
  const MeshRow meshes[] = {
      {"triangle with two channels", fixtures::Triangle, 0.001f},
      {"box with hidden diagonals, groups, ids and a map", [] { return fixtures::Box(2.5f); }, 1.0f / 25.4f},
      {"grid with a texture channel", [] { return fixtures::Grid(12, 3); }, 0.1f},
      {"empty mesh", [] { return Mesh(); }, 1.0f},
  };
  for (const MeshRow& r : meshes) {
    SCOPED_TRACE(r.name);
    const Mesh original = r.make();
    const std::string text = WriteMeshText(original, Matrix3(), r.mm, true);
    Mesh back;
    std::string error;
    ASSERT_TRUE(ReadMeshText(text, r.mm, back, error)) << error;
    ExpectSameMesh(original, back);
    EXPECT_EQ(WriteMeshText(back, Matrix3(), r.mm, true), text) << "the text is stable";
  }
  struct ShapeRow {
    const char* name;
    std::function<BezierShape()> make;
  };
  const ShapeRow shapes[] = {
      {"mixed knot types, open and closed", fixtures::MixedShape},
      {"circle", [] { return fixtures::CircleShape(25.0f); }},
      {"no splines", [] { return BezierShape(); }},
  };
  // The circle's four Bezier knots test curved handles, and "no splines" gives a text holding only
  // the heading.
  for (const ShapeRow& r : shapes) {
    SCOPED_TRACE(r.name);
    BezierShape original = r.make();
    const std::string text = WriteShapeText(original, 6, Matrix3(), 0.1f);
    BezierShape back;
    std::string error;
    ASSERT_TRUE(ReadShapeText(text, 0.1f, back, error)) << error;
    ExpectSameShape(original, back);
    EXPECT_EQ(WriteShapeText(back, 6, Matrix3(), 0.1f), text);
  }
}

// Integers stand for floats here. The empty sixth list gives a mesh with no map channels, and a
// mask above 2^31 reads back unchanged.
TEST(MeshText, ReadsTheMaskAndUnknownKnotTypes) {
  Mesh m;
  std::string error;
  ASSERT_TRUE(ReadMeshText("#(#([0,0,0],[1,0,0],[0,1,0]),#([1,2,3]),#(),#(2147483649),#(0),#())", 1.0f, m, error))
      << error;
  EXPECT_EQ(m.faces[0].smGroup, 2147483649u);
  EXPECT_EQ(m.getNumMaps(), 0);
  // Reading multiplies by the factor 2, so position [1,2,3] becomes (2,4,6) and out-handle [2,2,2]
  // becomes (4,4,4). "#foo" falls back to corner.
  BezierShape s;
  ASSERT_TRUE(ReadShapeText("#(6,#(false,#(#(#foo,[1,2,3]),#(#BezierCorner,[0,0,0],[1,1,1],[2,2,2]))))", 2.0f, s,
                            error))
      << error;
  ASSERT_EQ(s.SplineCount(), 1);
  EXPECT_EQ(s.GetSpline(0)->GetKnotType(0), KTYPE_CORNER);
  EXPECT_EQ(s.GetSpline(0)->GetKnotPoint(0), Point3(2.0f, 4.0f, 6.0f));
  EXPECT_EQ(s.GetSpline(0)->GetKnotType(1), KTYPE_BEZIER_CORNER);
  EXPECT_EQ(s.GetSpline(0)->GetOutVec(1), Point3(4.0f, 4.0f, 4.0f));
}

// Each bad text must fail with an error containing the given words and leave the target exactly as
// it was, so a failed read never leaves a half-filled mesh or shape. Vertex indices are 1-based,
// so 0 and 4 are outside three vertices. Item and face numbers in messages count from 1, and map
// channels count from 0.
TEST(MeshText, RejectsTextOutsideTheFormat) {
  const char* kTri = "#([0,0,0],[1,0,0],[0,1,0])";
  struct Row {
    std::string text;
    const char* expectedWords;
  };
  const Row meshRows[] = {
      {"", "mesh text is not a list"},
      {"#(#(),#(),#(),#(),#())", "has 5 lists"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(0),#(0),5)", "map channels list is not a list"},
      {"#(#([0,0]),#(),#(),#(),#(),#())", "vertices item 1: fewer than three numbers"},
      {"#(#([0,x,0]),#(),#(),#(),#(),#())", "vertices item 1: invalid stof argument"},
      {"#(#([0,1e99,0]),#(),#(),#(),#(),#())", "stof argument out of range"},
      {"#(#(0,0,0),#(),#(),#(),#(),#())", "expected [a,b,c]"},
      {std::string("#(") + kTri + ",#([1,2,4]),#(),#(0),#(0),#())", "faces item 1: index 4 outside the 3 vertices"},
      {std::string("#(") + kTri + ",#([0,2,3]),#(),#(0),#(0),#())", "index 0 outside"},
      {std::string("#(") + kTri + ",#([1,2,99999999999]),#(),#(0),#(0),#())", "out of range"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(),#(0),#())", "smoothing groups: 0 items for 1 faces"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(0),#(0,1),#())", "material IDs: 2 items for 1 faces"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(-1),#(0),#())", "negative smoothing mask"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(4294967296),#(0),#())", "smoothing mask out of range"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(0),#(70000),#())", "material ID out of range"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(#(2,#(1))),#(0),#(0),#())", "face number out of range"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(#(1,#(4))),#(0),#(0),#())", "edge number out of range"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(#(1)),#(0),#(0),#())", "needs a face number"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(0),#(0),#(#(true,#([0,0,0]),#([1,1,2]))))",
       "map channel 0 texture faces item 1: index 2 outside the 1 texture vertices"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(0),#(0),#(#(true,#(),#([1,1,1]))))", "outside the 0 texture"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(0),#(0),#(#(true,#([0,0,0]),#([1,1,1],[1,1,1]))))",
       "2 texture faces for 1 faces"},
      {std::string("#(") + kTri + ",#([1,2,3]),#(),#(0),#(0),#(#(true,#())))", "needs support, texture vertices"},
  };
  const Mesh before = fixtures::Triangle();
  for (const Row& r : meshRows) {
    SCOPED_TRACE(r.text);
    Mesh m = before;
    std::string error;
    EXPECT_FALSE(ReadMeshText(r.text, 1.0f, m, error));
    EXPECT_NE(error.find(r.expectedWords), std::string::npos) << error;
    ExpectSameMesh(m, before);
  }
  // Builds 101 empty channels, with commas only between entries, to pass the limit of 100 by one.
  std::string tooManyMaps = std::string("#(") + kTri + ",#(),#(),#(),#(),#(";
  for (int i = 0; i < 101; ++i) tooManyMaps += i ? ",#(false,#(),#())" : "#(false,#(),#())";
  tooManyMaps += "))";
  Mesh m;
  std::string error;
  EXPECT_FALSE(ReadMeshText(tooManyMaps, 1.0f, m, error));
  EXPECT_NE(error.find("101 channels, at most 100"), std::string::npos) << error;

  // Shape errors name the spline and knot by 1-based number and the part being read. The first
  // item must parse as the integer heading.
  const Row shapeRows[] = {
      {"#()", "lacks its heading integer"},
      {"6", "spline text is not a list"},
      {"#(x)", "heading: invalid stoi argument"},
      {"#(6,#(true))", "spline 1: needs the closed flag"},
      {"#(6,#(true,5))", "spline 1 knots is not a list"},
      {"#(6,#(true,#(#(#corner))))", "spline 1 knot 1: a knot needs a type and a position"},
      {"#(6,#(true,#(#(#bezier,[0,0,0],[1,1,1]))))", "a Bezier knot needs"},
      {"#(6,#(true,#(#(#corner,[0,0,0]))),#(false,#(#(#corner,[0,0]))))", "spline 2 knot 1 position"},
      {"#(6,#(true,#(#(#bezierCorner,[0,0,0],[1,1,1],[a,2,2]))))", "out-handle: invalid stof argument"},
  };
  BezierShape shapeBefore = fixtures::MixedShape();
  for (const Row& r : shapeRows) {
    SCOPED_TRACE(r.text);
    BezierShape s = shapeBefore;
    std::string err;
    EXPECT_FALSE(ReadShapeText(r.text, 1.0f, s, err));
    EXPECT_NE(err.find(r.expectedWords), std::string::npos) << err;
    ExpectSameShape(s, shapeBefore);
  }
}

}  // namespace
