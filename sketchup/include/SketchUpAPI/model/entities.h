// Entities collections and what they hold: faces, edges, vertices, curves, groups
// and component instances.
#pragma once
#include "../geometry.h"
#include "defs.h"

SU_EXTERN_C_BEGIN
// Adds the faces of the geometry input. Vertices are never welded to existing ones.
// A face's loop edge shared with another face of the same input becomes one edge.
SU_EXPORT SUResult SUEntitiesFill(SUEntitiesRef entities, SUGeometryInputRef geom_input, bool weld_vertices);
SU_EXPORT SUResult SUEntitiesGetNumFaces(SUEntitiesRef entities, size_t* count);
SU_EXPORT SUResult SUEntitiesGetFaces(SUEntitiesRef entities, size_t len, SUFaceRef faces[], size_t* count);
SU_EXPORT SUResult SUEntitiesGetNumEdges(SUEntitiesRef entities, bool standalone_only, size_t* count);
SU_EXPORT SUResult SUEntitiesGetEdges(SUEntitiesRef entities, bool standalone_only, size_t len, SUEdgeRef edges[],
                                      size_t* count);
SU_EXPORT SUResult SUEntitiesGetNumCurves(SUEntitiesRef entities, size_t* count);
SU_EXPORT SUResult SUEntitiesGetCurves(SUEntitiesRef entities, size_t len, SUCurveRef curves[], size_t* count);
SU_EXPORT SUResult SUEntitiesGetNumGroups(SUEntitiesRef entities, size_t* count);
SU_EXPORT SUResult SUEntitiesGetGroups(SUEntitiesRef entities, size_t len, SUGroupRef groups[], size_t* count);
SU_EXPORT SUResult SUEntitiesGetNumInstances(SUEntitiesRef entities, size_t* count);
SU_EXPORT SUResult SUEntitiesGetInstances(SUEntitiesRef entities, size_t len, SUComponentInstanceRef instances[],
                                          size_t* count);
SU_EXPORT SUResult SUEntitiesAddGroup(SUEntitiesRef entities, SUGroupRef group);
SU_EXPORT SUResult SUEntitiesAddInstance(SUEntitiesRef entities, SUComponentInstanceRef instance, SUStringRef* name);
SU_EXPORT SUResult SUEntitiesAddCurves(SUEntitiesRef entities, size_t len, const SUCurveRef curves[]);
// Erasing the only edge between two coplanar faces merges them into one face; erasing
// an edge between faces that are not coplanar erases those faces too.
SU_EXPORT SUResult SUEntitiesErase(SUEntitiesRef entities, size_t len, SUEntityRef elements[]);

// Every entity has an identifier unique within its session.
SU_EXPORT SUResult SUEntityGetID(SUEntityRef entity, int32_t* entity_id);
SU_EXPORT SUResult SUDrawingElementSetLayer(SUDrawingElementRef elem, SULayerRef layer);
SU_EXPORT SUResult SUDrawingElementGetLayer(SUDrawingElementRef elem, SULayerRef* layer);
SU_EXPORT SUResult SUDrawingElementSetHidden(SUDrawingElementRef elem, bool hide_flag);
SU_EXPORT SUResult SUDrawingElementGetHidden(SUDrawingElementRef elem, bool* hide_flag);

SU_EXPORT SUEntityRef SUFaceToEntity(SUFaceRef face);
SU_EXPORT SUDrawingElementRef SUFaceToDrawingElement(SUFaceRef face);
SU_EXPORT SUResult SUFaceGetNormal(SUFaceRef face, SUVector3D* normal);
SU_EXPORT SUResult SUFaceGetNumEdges(SUFaceRef face, size_t* count);
SU_EXPORT SUResult SUFaceGetEdges(SUFaceRef face, size_t len, SUEdgeRef edges[], size_t* count);
SU_EXPORT SUResult SUFaceGetNumVertices(SUFaceRef face, size_t* count);
SU_EXPORT SUResult SUFaceGetVertices(SUFaceRef face, size_t len, SUVertexRef vertices[], size_t* count);
SU_EXPORT SUResult SUFaceGetFrontMaterial(SUFaceRef face, SUMaterialRef* material);
SU_EXPORT SUResult SUFaceGetBackMaterial(SUFaceRef face, SUMaterialRef* material);
SU_EXPORT SUResult SUVertexGetPosition(SUVertexRef vertex, SUPoint3D* position);

SU_EXPORT SUResult SUEdgeCreate(SUEdgeRef* edge, const SUPoint3D* start, const SUPoint3D* end);
SU_EXPORT SUResult SUEdgeRelease(SUEdgeRef* edge);
SU_EXPORT SUEntityRef SUEdgeToEntity(SUEdgeRef edge);
SU_EXPORT SUDrawingElementRef SUEdgeToDrawingElement(SUEdgeRef edge);
SU_EXPORT SUResult SUEdgeGetNumFaces(SUEdgeRef edge, size_t* count);
SU_EXPORT SUResult SUEdgeGetFaces(SUEdgeRef edge, size_t len, SUFaceRef faces[], size_t* count);
SU_EXPORT SUResult SUEdgeGetStartVertex(SUEdgeRef edge, SUVertexRef* vertex);
SU_EXPORT SUResult SUEdgeGetEndVertex(SUEdgeRef edge, SUVertexRef* vertex);
SU_EXPORT SUResult SUEdgeSetSoft(SUEdgeRef edge, bool soft_flag);
SU_EXPORT SUResult SUEdgeGetSoft(SUEdgeRef edge, bool* soft_flag);
SU_EXPORT SUResult SUEdgeSetSmooth(SUEdgeRef edge, bool smooth_flag);
SU_EXPORT SUResult SUEdgeGetSmooth(SUEdgeRef edge, bool* smooth_flag);

// A curve is a chain of edges made by SUEdgeCreate; it owns them from then on.
SU_EXPORT SUResult SUCurveCreateWithEdges(SUCurveRef* curve, const SUEdgeRef edges[], size_t len);
SU_EXPORT SUResult SUCurveRelease(SUCurveRef* curve);
SU_EXPORT SUResult SUCurveGetNumEdges(SUCurveRef curve, size_t* count);
SU_EXPORT SUResult SUCurveGetEdges(SUCurveRef curve, size_t len, SUEdgeRef edges[], size_t* count);

// A face as triangles with one vertex per corner (so that texture coordinates can
// differ between faces meeting at a point). STQ coordinates have q = 1.
SU_EXPORT SUResult SUMeshHelperCreate(SUMeshHelperRef* mesh_ref, SUFaceRef face_ref);
SU_EXPORT SUResult SUMeshHelperRelease(SUMeshHelperRef* mesh_ref);
SU_EXPORT SUResult SUMeshHelperGetNumTriangles(SUMeshHelperRef mesh_ref, size_t* count);
SU_EXPORT SUResult SUMeshHelperGetNumVertices(SUMeshHelperRef mesh_ref, size_t* count);
SU_EXPORT SUResult SUMeshHelperGetVertexIndices(SUMeshHelperRef mesh_ref, size_t len, size_t indices[], size_t* count);
SU_EXPORT SUResult SUMeshHelperGetVertices(SUMeshHelperRef mesh_ref, size_t len, SUPoint3D vertices[], size_t* count);
SU_EXPORT SUResult SUMeshHelperGetFrontSTQCoords(SUMeshHelperRef mesh_ref, size_t len, SUPoint3D stq[], size_t* count);
SU_EXPORT SUResult SUMeshHelperGetBackSTQCoords(SUMeshHelperRef mesh_ref, size_t len, SUPoint3D stq[], size_t* count);
SU_EXPORT SUResult SUMeshHelperGetNormals(SUMeshHelperRef mesh_ref, size_t len, SUVector3D normals[], size_t* count);
SU_EXTERN_C_END
