#!/bin/sh
# K_Array beside Blender 3.4's Array modifier, in the same minutes: 1,000 copies of a
# 20,000-face sphere (200 segments x 100 rings) with a gap of 1 between copies. Ours
# through bench_array_slice, Blender's as an Array modifier (relative offset 1 plus a
# constant offset of 1) evaluated three times.
#   bench/array_vs_blender.sh [folder of the release binaries]
set -eu
bin=${1:-build/release/bin}
"$bin/bench_array_slice" --benchmark_filter='BM_Array_Sphere20k/1000/1$' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
blender -b --factory-startup -noaudio --python-exit-code 1 --python-expr '
import bpy, time, statistics
for o in list(bpy.data.objects):
    bpy.data.objects.remove(o)
bpy.ops.mesh.primitive_uv_sphere_add(segments=200, ring_count=100, radius=10)
sphere = bpy.context.active_object
mod = sphere.modifiers.new("array", "ARRAY")
mod.count = 1000
mod.use_relative_offset = True
mod.relative_offset_displace = (1, 0, 0)
mod.use_constant_offset = True
mod.constant_offset_displace = (1, 0, 0)
walls, cpus = [], []
for run in range(3):
    sphere.update_tag()
    w0, c0 = time.perf_counter(), time.process_time()
    dg = bpy.context.evaluated_depsgraph_get()
    dg.update()
    faces = len(sphere.evaluated_get(dg).data.polygons)
    walls.append(time.perf_counter() - w0)
    cpus.append(time.process_time() - c0)
print("blender_array faces_in=%d faces_out=%d wall_ms=%s cpu_ms=%s median_wall_ms=%.1f median_cpu_ms=%.1f" %
      (len(sphere.data.polygons), faces, ["%.0f" % (t * 1000) for t in walls], ["%.0f" % (t * 1000) for t in cpus],
       statistics.median(walls) * 1000, statistics.median(cpus) * 1000))
'
