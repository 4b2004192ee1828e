// The SketchUp exporter's work on plain data: its options, the unit table, the
// order of the scene walk, transforms, the size each definition is normalised to,
// the sampling of splines into curve points and the choice of a face's leaf material.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "maxtypes.h"
#include "spline3d.h"

namespace bvn {

// The five export options; they live for the host session and are not saved.
struct SuExportParams {
  bool ignoreMat = false;   // write no materials: faces keep the SketchUp default
  bool hideEdges = false;   // every edge left in an exported mesh is hidden
  int imageSize = 512;      // width and height in pixels of every texture written
  int antiBreak = 1;        // each definition's diagonal is normalised to 10^antiBreak inches
  bool clearSmGrp = false;  // smoothing groups do not make smooth edges
};

constexpr double kInchesPerMetre = 39.37007874015748;

// Groups nest in a model file this deep at most (a group in the model is depth 1);
// readers refuse a deeper file.
constexpr int kSuMaxGroupDepth = 32;

// SketchUp's length unit code and the inches in one host unit, by host unit type
// (0 inches ... 6 kilometres); any other type reads as inches.
struct SuUnits {
  int unitCode = 0;
  float unitFactor = 1.0f;
};
SuUnits SuUnitsForSystemType(int type);

// The 16 values of a SketchUp transformation (column-major) for a host matrix whose
// rows are the axes and the translation; only the translation is scaled to inches.
std::array<double, 16> SuTransform(const Matrix3& tm, float unitFactor);

// Whether an object's box, placed by its object transform, lies within what a model
// file's readers take: inch coordinates within 32-bit floats. Computed in double, so a
// far object is found rather than overflowing on the way.
bool SuWithinModelRange(const Box3& box, const Matrix3& objectTM, double unitFactor);

// The box's diagonal in metres (0 for an empty or flat-to-a-point box).
float SuDiagonalMetres(const Box3& box, float unitFactor);
// What a definition's geometry is divided by so that its diagonal measures
// 10^antiBreak inches; the instance transform multiplies it back.
float SuDefinitionScale(float diagonalMetres, int antiBreak);

// Indices 0..n-1 ordered so that every entry comes after its ancestors, given each
// entry's depth in the scene tree (the number of its ancestors). Entries of equal
// depth keep their order.
std::vector<size_t> SuOrderAncestorsFirst(const std::vector<int>& depths);

// One spline sampled for curve edges: per segment the knot, the interpolated points
// that bend away from the chord, and the next knot. steps is the shape's step count.
// A spline of fewer than two knots has no segment.
std::vector<std::vector<Point3>> SuCurveSegments(Spline3D& spline, int steps);

// The mesh's elements, each as its faces in ascending order, the elements in the order of
// their lowest face. Faces are in one element when a chain of shared edges (the same two
// vertices, either way round) joins them; corners at or past numVerts join nothing. One
// pass over all faces, however many elements there are.
std::vector<std::vector<int>> SuMeshElements(const std::vector<std::array<uint32_t, 3>>& faces, uint32_t numVerts);

// Whether a soft edge between faces with these unit normals lies in one plane
// (the angle between them below 0.01 degree), so erasing it merges the faces.
bool SuCoplanarNormals(const std::array<double, 3>& n1, const std::array<double, 3>& n2);

// Material classes the exporter looks into, by Class_ID.
struct SuMaterialClasses {
  static bool IsMulti(const Class_ID& id) { return id == Class_ID(0x200, 0); }
  static bool IsDoubleSided(const Class_ID& id) {
    return id == Class_ID(0x210, 0) || id == Class_ID(0x6066686A, 0x11731B4B);
  }
  static bool IsStandard(const Class_ID& id) { return id == Class_ID(0x2, 0); }
};

// The leaf material a face shows on one side: a multi/sub-object material gives its
// slot matID when that slot holds one; the back of a double-sided material is its
// sub-material 1; any other material with sub-materials gives its first non-empty one.
// M needs ClassID(), NumSubMtls() and GetSubMtl(i).
template <class M>
M* SuResolveFaceMaterial(M* m, int matID, bool isBack, int depth = 0) {
  if (!m || depth > 32) return m;
  Class_ID id = m->ClassID();
  if (SuMaterialClasses::IsMulti(id) && matID >= 0 && matID < m->NumSubMtls() && m->GetSubMtl(matID))
    return SuResolveFaceMaterial(m->GetSubMtl(matID), matID, isBack, depth + 1);
  if (isBack && SuMaterialClasses::IsDoubleSided(id) && m->NumSubMtls() > 1 && m->GetSubMtl(1))
    return SuResolveFaceMaterial(m->GetSubMtl(1), matID, isBack, depth + 1);
  for (int i = 0; i < m->NumSubMtls(); ++i)
    if (M* sub = m->GetSubMtl(i)) return SuResolveFaceMaterial(sub, matID, isBack, depth + 1);
  return m;
}

}  // namespace bvn
