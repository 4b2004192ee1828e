// What K_Moutain makes of its height map before and after the worker: the heights it
// sends, the placeholder it shows before the first result, and the result's rescaling
// and texture coordinates.
#pragma once
#include <vector>

#include "bitmap.h"
#include "engines/status.h"
#include "mesh.h"
#include "worker/section_layout.h"

namespace bvn {

// K_Moutain's parameters; the member initialisers are the parameter block's defaults.
struct MountainParams {
  float width = 0.0f, length = 0.0f;  // the rectangle dragged out (system units)
  float height = 10.0f;               // height of the highest point above the lowest
  int iteration = 5;                  // refinement passes in the default mode (1 .. 100)
  int resolution = 100;               // grid cells along the longer side in quad mode (10 .. 1000)
  int mode = 0;                       // 0: default (iteration), 1: quad grid (resolution)
};

// InvalidParameter when width, length or height is not a finite number: the object then
// keeps the mesh it has (the functions below leave a mesh as it is for such numbers).
Status CheckMountainParams(const MountainParams& p);

// The brightness of each pixel (0.299 R + 0.587 G + 0.114 B, full white 1) times height,
// one row per image row from the first. A row the bitmap cannot give ends the rows.
std::vector<HeightRow> HeightRows(Bitmap& bm, float height);

// The placeholder before the first result: a four-sided pyramid on the w x l rectangle
// centred on the origin, open at the bottom, its apex at half of h.
void BuildPyramid(Mesh& mesh, float w, float l, float h);

// Heights between 0 and height: z of the lowest vertex becomes 0, of the highest height.
// A flat mesh keeps its heights.
void RescaleHeights(Mesh& mesh, float height);

// Map channel 1 seen from above, one map vertex per vertex: the width x length rectangle
// centred on the origin covers 0 .. 1, and the map repeats beyond it. A side that is not
// above 0 or not finite is taken as 1.
void ApplyTopViewMap(Mesh& mesh, float width, float length);

}  // namespace bvn
