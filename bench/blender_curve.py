# The peer of bench_rail's BM_PathBend_Grid: the same grid of nx by ny quads over
# x in [0, 20], y in [-1, 1] bent by Blender's Curve modifier along the same three-knot
# Bezier curve. Run headless, in the same minutes as the benchmark:
#   blender -b --factory-startup --python bench/blender_curve.py -- 1000 100 0 5
# (quads along x, quads along y, jittered, repeats; jittered shifts each vertex along x
# by the benchmark's amounts, so that no two share their x).
# Prints the median time of one evaluation of the modifier (the evaluation with the
# modifier minus the same evaluation with it turned off).
import statistics
import sys
import time

import bpy
import numpy as np


def grid(nx, ny, jittered):
    xs = (20.0 * np.arange(nx + 1, dtype=np.float32) / np.float32(nx)).astype(np.float32)
    ys = (-1.0 + 2.0 * np.arange(ny + 1, dtype=np.float32) / np.float32(ny)).astype(np.float32)
    gx, gy = np.meshgrid(xs, ys)
    if jittered:
        jj, ii = np.meshgrid(np.arange(ny + 1), np.arange(nx + 1), indexing="ij")
        gx = gx + np.float32(1e-4) * ((jj * 7919 + ii) % 97).astype(np.float32) / np.float32(97.0)
    verts = np.stack([gx.ravel(), gy.ravel(), np.zeros(gx.size, np.float32)], axis=1)
    j, i = np.meshgrid(np.arange(ny), np.arange(nx), indexing="ij")
    a = (j * (nx + 1) + i).ravel()
    quads = np.stack([a, a + 1, a + nx + 2, a + nx + 1], axis=1).astype(np.int32)
    mesh = bpy.data.meshes.new("grid")
    mesh.vertices.add(len(verts))
    mesh.vertices.foreach_set("co", verts.ravel())
    mesh.loops.add(quads.size)
    mesh.loops.foreach_set("vertex_index", quads.ravel())
    mesh.polygons.add(len(quads))
    mesh.polygons.foreach_set("loop_start", np.arange(0, quads.size, 4, dtype=np.int32))
    mesh.polygons.foreach_set("loop_total", np.full(len(quads), 4, np.int32))
    mesh.update(calc_edges=True)
    return mesh


def arch():
    curve = bpy.data.curves.new("arch", type="CURVE")
    curve.dimensions = "3D"
    spline = curve.splines.new("BEZIER")
    spline.bezier_points.add(2)
    knots = [((0, 0, 0), (-5, -5, 0), (5, 5, 0)),
             ((15, 10, 0), (10, 10, 0), (20, 10, 0)),
             ((30, 0, 0), (25, 5, 0), (35, -5, 0))]
    for point, (co, left, right) in zip(spline.bezier_points, knots):
        point.handle_left_type = point.handle_right_type = "FREE"
        point.co, point.handle_left, point.handle_right = co, left, right
    return curve


def evaluation_ms(obj, depsgraph, repeats):
    times = []
    for _ in range(repeats):
        obj.data.update_tag()
        start = time.perf_counter()
        depsgraph.update()
        obj.evaluated_get(depsgraph).data  # the evaluated mesh exists
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    nx, ny = int(args[0]) if args else 1000, int(args[1]) if len(args) > 1 else 100
    jittered = len(args) > 2 and args[2] != "0"
    repeats = int(args[3]) if len(args) > 3 else 5
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o)
    scene = bpy.context.scene
    path = bpy.data.objects.new("Arch", arch())
    obj = bpy.data.objects.new("Grid", grid(nx, ny, jittered))
    scene.collection.objects.link(path)
    scene.collection.objects.link(obj)
    modifier = obj.modifiers.new("Curve", "CURVE")
    modifier.object = path
    modifier.deform_axis = "POS_X"
    depsgraph = bpy.context.evaluated_depsgraph_get()
    depsgraph.update()
    with_curve = evaluation_ms(obj, depsgraph, repeats)
    modifier.show_viewport = False
    depsgraph.update()
    without = evaluation_ms(obj, depsgraph, repeats)
    print(f"blender_curve faces={nx * ny} jittered={int(jittered)} with={with_curve:.1f}ms without={without:.1f}ms "
          f"modifier={with_curve - without:.1f}ms")


main()
