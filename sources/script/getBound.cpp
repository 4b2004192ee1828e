// bvn.getBound node: the points the worker computes for the node's mesh (the
// eight corners of its smallest oriented box), in world space. An empty array
// when the run fails or is cancelled; undefined when the node's object cannot
// become a mesh.
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "triobj.h"
#include <windows.h>
#include "worker/run_worker.h"
#include "worker/worker_channel.h"
#include "worker/worker_mesh.h"

Value* getBound_cf(Value** arg_list, int count);

namespace {

Primitive getBound_pf(_M("getBound"), _M("bvn"), getBound_cf);

// One bounding run of the worker over the mesh; empty when it did not succeed.
std::vector<WorkerPoint> RunBoundingWorker(Mesh& mesh) {
  std::vector<WorkerPoint> verts, points;
  std::vector<WorkerTriangle> tris;
  MeshToWorkerBlock(mesh, verts, tris);
  // Sized from the whole block: a mesh with many triangles per vertex needs more
  // than its vertex count suggests.
  WorkerChannel channel(GetCurrentProcessId(), kWorkerBounding, BoundingInputMiB(verts.size(), tris.size()), 1,
                        true);
  if (channel.WriteMeshBlock(kSlotBoundingInput, verts, tris) && RunWorker(&channel, false))
    channel.ReadPointBlock(kSlotBoundingOutput, points);
  return points;
}

}  // namespace

Value* getBound_cf(Value** arg_list, int count) {
  check_arg_count(bvn.getBound, 1, count);
  if (!is_node(arg_list[0])) throw TypeError(_M("bvn.getBound"), arg_list[0], &MAXNode_class);
  INode* node = arg_list[0]->to_node();  // raises the deleted-object error for a deleted node
  const TimeValue t = GetCOREInterface()->GetTime();

  geometry_script::ObjectHolder converted;
  TriObject* tri = geometry_script::EvalTriObject(node, t, converted);
  if (!tri) return &undefined;
  // The mesh is in object space, so its points reach the world through the object
  // offset as well as the node transform.
  const Matrix3 tm = node->GetObjectTM(t);
  std::vector<WorkerPoint> points = RunBoundingWorker(tri->mesh);

  auto* result = new Array(static_cast<int>(points.size()));
  for (const WorkerPoint& p : points)
    result->append(new Point3Value(Point3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)) * tm));
  return result;
}
