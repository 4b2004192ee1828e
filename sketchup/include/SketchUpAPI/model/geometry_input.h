// Geometry input: vertices and faces (loops of vertex indices) filled into an
// entities collection at once by SUEntitiesFill.
#pragma once
#include "../geometry.h"
#include "defs.h"

// Texture coordinates of up to four of a face's vertices (vertex_indices index the
// geometry input's vertices).
struct SUMaterialInput {
  size_t num_uv_coords;
  SUPoint2D uv_coords[4];
  size_t vertex_indices[4];
  SUMaterialRef material;
};
typedef struct SUMaterialInput SUMaterialInput;

SU_EXTERN_C_BEGIN
SU_EXPORT SUResult SUGeometryInputCreate(SUGeometryInputRef* geom_input);
SU_EXPORT SUResult SUGeometryInputRelease(SUGeometryInputRef* geom_input);
SU_EXPORT SUResult SUGeometryInputAddVertex(SUGeometryInputRef geom_input, const SUPoint3D* point);
// Takes ownership of the loop (the reference is made invalid). Loops need at least
// three vertices, each an index of an added vertex.
SU_EXPORT SUResult SUGeometryInputAddFace(SUGeometryInputRef geom_input, SULoopInputRef* outer_loop,
                                          size_t* added_face_index);
SU_EXPORT SUResult SUGeometryInputFaceSetFrontMaterial(SUGeometryInputRef geom_input, size_t face_index,
                                                       const SUMaterialInput* material_input);
SU_EXPORT SUResult SUGeometryInputFaceSetBackMaterial(SUGeometryInputRef geom_input, size_t face_index,
                                                      const SUMaterialInput* material_input);

SU_EXPORT SUResult SULoopInputCreate(SULoopInputRef* loop_input);
SU_EXPORT SUResult SULoopInputRelease(SULoopInputRef* loop_input);
SU_EXPORT SUResult SULoopInputAddVertexIndex(SULoopInputRef loop_input, size_t vertex_index);
// Edge i runs from the loop's vertex i to vertex i + 1 (the last back to the first).
SU_EXPORT SUResult SULoopInputEdgeSetSoft(SULoopInputRef loop_input, size_t edge_index, bool soft);
SU_EXPORT SUResult SULoopInputEdgeSetSmooth(SULoopInputRef loop_input, size_t edge_index, bool smooth);
SU_EXPORT SUResult SULoopInputEdgeSetHidden(SULoopInputRef loop_input, size_t edge_index, bool hidden);
SU_EXTERN_C_END
