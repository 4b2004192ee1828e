// The text forms of meshes and spline shapes used by bvn.mesh2str, bvn.str2mesh,
// bvn.spl2str and bvn.str2spl: one line in the script language's array syntax.
//
//   list   #(item,item,...)      point  [x,y,z] (each "%f")    triple [a,b,c]
//   mesh   #(vertices,faces,invisibleEdges,smoothingMasks,materialIds,maps)
//          invisibleEdges: #(#(face,#(edge,...)),...)  (1-based face, edges 1..3)
//          maps: one #(supported,#(texVerts),#(texFaces)) per channel 0..n-1
//   shape  #(steps,#(closed,#(knot,...)),...)
//          knot: #(#smooth|#corner,[p]) or #(#bezier|#bezierCorner,[p],[in],[out])
//
// Positions travel in millimetres: writers divide by mm (system units in one
// millimetre), readers multiply by it. Texture vertices are not scaled. Indices
// in the text are 1-based.
//
// Readers check everything they read (list shapes, numbers, index ranges) and
// leave their output untouched when the text is outside the format.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "shape.h"
#include "Geom/matrix3.h"
#include "mesh.h"

namespace bvn {

// "#(" + items joined with "," + ")".
std::string ToArrayString(const std::vector<std::string>& items);
// Top-level items of a list text; empty for text that is not "#(...)". Items
// are views into text, untrimmed; empty items are dropped.
std::vector<std::string_view> SplitArray(std::string_view text);
std::string Point3ToString(const Point3& p);
std::string FaceToString(int a, int b, int c);
// "#smooth", "#corner", "#bezier", "#bezierCorner"; unknown codes are corners.
const char* KnotTypeName(int code);
// Case-insensitive; anything unknown is a corner knot.
int KnotTypeFromName(std::string_view name);

// Vertices are placed by tm, then divided by mm.
std::string WriteMeshText(const Mesh& mesh, const Matrix3& tm, float mm, bool writeMaps);
// heading: the integer that opens the text (the shape's step count).
std::string WriteShapeText(BezierShape& shape, int heading, const Matrix3& tm, float mm);
inline std::string WriteShapeText(BezierShape&& shape, int heading, const Matrix3& tm, float mm) {
  return WriteShapeText(shape, heading, tm, mm);
}

// On success out is replaced and true returned; otherwise error names what is
// wrong and where, and out is untouched.
bool ReadMeshText(std::string_view text, float mm, Mesh& out, std::string& error);
// The shape's splines are replaced; steps and flags stay.
bool ReadShapeText(std::string_view text, float mm, BezierShape& out, std::string& error);

}  // namespace bvn
