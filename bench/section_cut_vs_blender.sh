#!/bin/sh
# The section cut beside Blender 3.4 on the same million-triangle mesh, in the same minutes:
# ours through bench_section_cut, Blender's as a Boolean modifier (Intersect, FAST solver)
# with a 100 x 100 x 100 cube standing on z = 0, which crosses the mesh on five sides; an
# intersection with a closed cube fills the openings, as our caps do.
#   bench/section_cut_vs_blender.sh [folder of the release binaries]
set -eu
bin=${1:-build/release/bin}
mesh=$(mktemp --suffix=.mesh)
trap 'rm -f "$mesh"' EXIT
"$bin/bench_section_cut" --write-mesh="$mesh"
"$bin/bench_section_cut" --benchmark_filter=SectionCut
blender -b --factory-startup -noaudio --python-exit-code 1 --python-expr '
import bpy, sys, time, statistics
import numpy as np
path = sys.argv[sys.argv.index("--") + 1]
raw = open(path, "rb").read()
nv, nf = (int(x) for x in np.frombuffer(raw[:8], dtype="<i4"))
verts = np.frombuffer(raw[8:8 + nv * 12], dtype="<f4")
tris = np.frombuffer(raw[8 + nv * 12:8 + nv * 12 + nf * 12], dtype="<i4")
for o in list(bpy.data.objects):
    bpy.data.objects.remove(o)
me = bpy.data.meshes.new("scan")
me.vertices.add(nv)
me.vertices.foreach_set("co", verts)
me.loops.add(nf * 3)
me.loops.foreach_set("vertex_index", tris)
me.polygons.add(nf)
me.polygons.foreach_set("loop_start", np.arange(0, nf * 3, 3, dtype="<i4"))
me.polygons.foreach_set("loop_total", np.full(nf, 3, dtype="<i4"))
me.update()
scan = bpy.data.objects.new("scan", me)
bpy.context.scene.collection.objects.link(scan)
bpy.ops.mesh.primitive_cube_add(size=100, location=(0, 0, 50))
cutter = bpy.context.active_object
mod = scan.modifiers.new("section", "BOOLEAN")
mod.operation = "INTERSECT"
mod.solver = "FAST"
mod.object = cutter
# Wall time and the process time of all its threads, as Google Benchmark reports both.
walls, cpus = [], []
for run in range(3):
    scan.update_tag()
    w0, c0 = time.perf_counter(), time.process_time()
    dg = bpy.context.evaluated_depsgraph_get()
    dg.update()
    out = scan.evaluated_get(dg).data
    faces = len(out.polygons)
    walls.append(time.perf_counter() - w0)
    cpus.append(time.process_time() - c0)
print("blender_boolean_fast faces_in=%d faces_out=%d wall_ms=%s cpu_ms=%s median_wall_ms=%.1f median_cpu_ms=%.1f" %
      (nf, faces, ["%.0f" % (t * 1000) for t in walls], ["%.0f" % (t * 1000) for t in cpus],
       statistics.median(walls) * 1000, statistics.median(cpus) * 1000))
' -- "$mesh"
