/*
 * Packs the geometry helpers into the bvn::GrooveOps table the groove engine calls: edge dissolve,
 * removal, chamfer and both extrusions.
 */
#include "util/groove_ops.h"

#include "util/geom_helpers.h"

bvn::GrooveOps HelperGrooveOps() {
  bvn::GrooveOps ops;
  ops.dissolveEdges = RemoveEdgesClean;
  ops.removeEdges = RemoveSelectedEdges;
  ops.chamferEdges = ChamferEdgeSet;
  ops.extrudeEdges = ExtrudeEdgeSet;
  ops.extrudeFaces = ExtrudeFaceSet;
  return ops;
}
